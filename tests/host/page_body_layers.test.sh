# Bodies stay inside the editor in the real engine under the real policy:
# a body whose style attribute would lay a layer over the whole window, and
# a body copied from a web article with a header of its own, shown over a
# long page. Real clicks at the centres of the page's controls reach them,
# in a wide and in a narrow window, and the body's heading is shown.
set -e
source "$HOST_TESTS_DIR/page_lib.sh"
seed_store zephyrlume_onboarding_seen true zephyrlume_newpage_tour_seen true
start_window_manager

start_page body_layers '
const clicks = [];
document.addEventListener("click", (event) => { if (event.isTrusted) clicks.push(event.target); }, true);
const show = async (body) => {
  data.pages.home.content = body;
  await doSave();
  render();
  await waitFor(() => saveTimer === null, 20000);
};
// Says the centre of each control in turn and, once the real click has
// come, whether it reached that control.
const clickEach = async (step, controls) => {
  const missed = [];
  for (const [name, control] of controls) {
    const seen = clicks.length;
    say(step + " " + name, centre(rectOf(control)));
    await waitFor(() => clicks.length > seen, 20000);
    const target = clicks[clicks.length - 1];
    if (!control.contains(target)) missed.push(name + " took by " + target.nodeName + " " + (target.textContent || "").slice(0, 20));
    slidePanel.classList.remove("open");
    await settledRect(hamburger);
  }
  return missed;
};
const placed = () => Array.from(editor.querySelectorAll("*"))
  .filter((element) => ["sticky", "fixed", "absolute"].includes(getComputedStyle(element).position))
  .map((element) => element.nodeName + " " + getComputedStyle(element).position);
const hamburger = document.getElementById("hamburger");
const toolbar = document.getElementById("toolbar");
const toolbarButton = toolbar.querySelector("button[data-cmd=bold]");
say("ready", innerWidth, innerHeight);

await show("<b onclick=\"x\"></b><div style=\"position:fixed;inset:0;z-index:99;background:#fff\">cover</div>");
const cover = { placed: placed(), missed: await clickEach("cover", [["title", titleEl], ["toolbar", toolbar],
  ["bold", toolbarButton], ["menu", hamburger]]) };
say("cover done", JSON.stringify(cover));

let long = "<header><h1>Copied heading</h1><p>By a writer</p></header>";
for (let i = 0; i < 80; i++) long += "<p>Paragraph " + i + " of a long copied article.</p>";
await show(long);
const heading = editor.querySelector("header h1");
const article = async (step) => {
  // Scrolled far past where the body header stands: a header that sticks
  // would stand at the top of the window now.
  scrollTo(0, editor.offsetTop + 1200);
  await waitFor(() => scrollY > 0, 20000);
  await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
  const result = { width: innerWidth, placed: placed(), heading: getComputedStyle(heading).display,
    headingHeight: rectOf(heading).height, missed: await clickEach(step, [["menu", hamburger]]) };
  scrollTo(0, 0);
  return result;
};
say("wide done", JSON.stringify(await article("wide")));
say("narrow please");
await waitFor(() => innerWidth === 560, 20000);
say("narrow done", JSON.stringify(await article("narrow")));
for (;;) await sleep(1000);'
take_window

for name in title toolbar bold menu; do click_said "cover $name" 30; done
result=$(page_said 'cover done' 30)
expect_contains "$result" '"placed":[]' "no positioned element in the covering body"
expect_contains "$result" '"missed":[]' "the controls over the covering body take the clicks"

click_said 'wide menu' 30
result=$(page_said 'wide done' 30)
expect_contains "$result" '"placed":[]' "no positioned element in the copied article (wide)"
expect_contains "$result" '"heading":"block"' "the copied heading shown (wide)"
expect_contains "$result" '"missed":[]' "the menu button takes the click over the copied article (wide)"

page_said 'narrow please' 30 >/dev/null
xdotool windowsize "$WINDOW" 560 800
click_said 'narrow menu' 30
result=$(page_said 'narrow done' 30)
expect_contains "$result" '"width":560,' "the narrow window"
expect_contains "$result" '"placed":[]' "no positioned element in the copied article (narrow)"
expect_contains "$result" '"heading":"block"' "the copied heading shown (narrow)"
expect_contains "$result" '"missed":[]' "the menu button takes the click over the copied article (narrow)"
case $result in *'"headingHeight":0,'*) fail "the copied heading has no height: $result" ;; esac
exit 0
