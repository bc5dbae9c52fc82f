# A body made in the real program with real input (typed lines, the
# toolbar's H1, B and I, a link word from a double-clicked word, an edit
# after the link word's render) is what WebKit's editing writes. Shown again,
# it goes into the editor as the very text stored, both in the running page
# and after a restart, and showing it writes the stored body unchanged.
set -e
source "$HOST_TESTS_DIR/page_lib.sh"
seed_store zephyrlume_onboarding_seen true zephyrlume_newpage_tour_seen true
start_window_manager

start_page typed_body '
const button = (selector) => centre(rectOf(toolbar.querySelector(selector)));
const box = await settledRect(editor);
say("editor", Math.round(box.left + 30), Math.round(box.top + Math.min(box.height / 2, 20)));
say("h1", button("button[data-val=\"<H1>\"]"));
say("bold", button("button[data-cmd=bold]"));
say("italic", button("button[data-cmd=italic]"));
say("ready", innerWidth, innerHeight);
// WebKit queues key and mouse events apart, so a click may overtake keys
// typed before it: each step waits here until the page has seen the keys
// or the click before the next one is sent.
const caretLeft = (text) => waitFor(() => {
  const node = getSelection().anchorNode;
  return node && editor.contains(node) && !(node.textContent || "").includes(text);
}, 20000);
await waitFor(() => editor.textContent === "alpha beta gamma", 20000);
say("line");
await caretLeft("gamma");
say("second line");
await waitFor(() => editor.querySelector("h1") && editor.querySelector("h1").textContent === "Heading", 20000);
say("heading");
await caretLeft("Heading");
say("third line");
await waitFor(() => document.queryCommandState("bold"), 20000);
say("bold on");
await waitFor(() => editor.textContent.endsWith("bold"), 20000);
say("bold typed");
await waitFor(() => document.queryCommandState("italic") && !document.queryCommandState("bold"), 20000);
say("italic on");
// WebKit types the blank after a style change as a no-break space.
await waitFor(() => editor.textContent.replace(/\u00a0/g, " ").endsWith("bold slanted"), 20000);
say("styled");
await waitFor(() => saveTimer === null && !autosaveStatus.classList.contains("visible"), 20000);
const text = Array.from(editor.childNodes).find((node) => node.nodeType === Node.TEXT_NODE && node.data.includes("beta"))
  || editor.querySelector("div").firstChild;
const word = document.createRange();
word.setStart(text, text.data.indexOf("beta"));
word.setEnd(text, text.data.indexOf("beta") + 4);
say("word", centre(word.getBoundingClientRect()));
const popup = await waitFor(() => newPagePopup.style.display === "block" && newPagePopup, 20000);
say("popup", centre(await settledRect(popup)));
await waitFor(() => current !== "home" && !creatingLink, 20000);
say("home crumb", centre(rectOf(crumbs.querySelector(".crumb"))));
await waitFor(() => current === "home", 20000);
const heading = editor.querySelector("h1");
const line = document.createRange();
line.selectNodeContents(heading);
const headingBox = line.getBoundingClientRect();
say("heading end", Math.round(headingBox.right - 2), Math.round(headingBox.top + headingBox.height / 2));
await waitFor(() => heading.contains(getSelection().anchorNode), 20000);
say("caret in heading");
await waitFor(() => editor.querySelector("h1").textContent === "Heading!", 20000);
await waitFor(async () => saveTimer === null
  && JSON.parse(await __NATIVE__.invoke("get_store", { key: storeKey })).pages.home.content === editor.innerHTML, 20000);
const stored = JSON.parse(await __NATIVE__.invoke("get_store", { key: storeKey })).pages.home.content;
const inserted = [];
const inner = Object.getOwnPropertyDescriptor(Element.prototype, "innerHTML");
Object.defineProperty(editor, "innerHTML", {
  configurable: true,
  get() { return inner.get.call(this); },
  set(value) { inserted.push(value); inner.set.call(this, value); },
});
const replace = editor.replaceChildren;
editor.replaceChildren = function (...nodes) { inserted.push("(cleaned nodes)"); return replace.apply(this, nodes); };
render();
await waitFor(() => saveTimer === null, 20000);
const after = JSON.parse(await __NATIVE__.invoke("get_store", { key: storeKey })).pages.home.content;
say("shown", JSON.stringify({ same: inserted.length === 1 && inserted[0] === stored, inserted, storedAfter: after === stored }));
for (;;) await sleep(1000);'
take_window
click_said editor
xdotool type --delay 25 'alpha beta gamma'
page_said line 30 >/dev/null
xdotool key Return
page_said 'second line' 30 >/dev/null
click_said h1
xdotool type --delay 25 'Heading'
page_said heading 30 >/dev/null
xdotool key Return
page_said 'third line' 30 >/dev/null
click_said bold
page_said 'bold on' 30 >/dev/null
xdotool type --delay 25 'bold'
page_said 'bold typed' 30 >/dev/null
click_said bold
click_said italic
page_said 'italic on' 30 >/dev/null
xdotool type --delay 25 ' slanted'
page_said styled 30 >/dev/null
click_said word 30 2
click_said popup 30
click_said 'home crumb' 30
click_said 'heading end' 30
page_said 'caret in heading' 30 >/dev/null
xdotool key End
xdotool type --delay 25 '!'
shown=$(page_said shown 30)
expect_contains "$shown" '"same":true' "the stored body inserted as it is in the running page"
expect_contains "$shown" '"storedAfter":true' "the stored body after showing it"

notebook="(SELECT value FROM kv WHERE key = 'zephyrlume_data_v1')"
home=$(db "SELECT json_extract($notebook, '\$.pages.home.content');")
expect_contains "$home" '<h1>Heading!</h1>' "the heading in the stored body"
expect_contains "$home" '<span class="link-word pulse" data-id="p' "the link word in the stored body"
expect_contains "$home" '<b>bold</b>' "the bold run in the stored body"
expect_contains "$home" 'slanted</i>' "the italic run in the stored body"

# The next start: home shown from the stored text, the text as it was.
wmctrl -c Quorvane
wait_for_page_exit 20
start_page restart '
await go("home");
say("restarted");
for (;;) await sleep(1000);'
page_said restarted 60 >/dev/null
line=$(grep -a 'CONSOLE LOG Editor content after render:' "$PAGE_LOG" | tail -1)
expect_eq "${line#*Editor content after render: }" "$home" "the body shown after the restart"
expect_eq "$(db "SELECT json_extract($notebook, '\$.pages.home.content');")" "$home" "the stored body after showing it"
exit 0
