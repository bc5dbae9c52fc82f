# Long runs of characters made of several code units (emoji, joined emoji,
# flags, letters with marks) in the real engine with real keys: the run is
# shown with breaks only between whole characters, and a Backspace just
# after a break removes the whole character before it; the store holds the
# run without that character, never half of one.
set -e
source "$HOST_TESTS_DIR/page_lib.sh"
seed_store zephyrlume_onboarding_seen true zephyrlume_newpage_tour_seen true
start_window_manager

start_page characters '
const runs = [
  ["emoji", "a" + "\u{1F600}".repeat(3000)],
  ["joined emoji", "a" + "\u{1F468}\u200D\u{1F469}\u200D\u{1F467}".repeat(1000)],
  ["flags", "ab" + "\u{1F1EB}\u{1F1F7}\u{1F1E9}\u{1F1EA}".repeat(1000)],
  ["letters with marks", "a" + "e\u0301\u0323".repeat(3000)],
];
const graphemes = new Intl.Segmenter(undefined, { granularity: "grapheme" });
const loneSurrogate = /[\uD800-\uDBFF](?![\uDC00-\uDFFF])|(?<![\uD800-\uDBFF])[\uDC00-\uDFFF]/;
const stored = async (id) => JSON.parse(await __NATIVE__.invoke("get_store", { key: storeKey })).pages[id].content;
for (let n = 0; n < runs.length; n++) {
  const [name, run] = runs[n];
  const id = "r" + n;
  data.pages[id] = { id: id, title: name, content: "<div>" + run + "</div>", updated: 1 };
  await go(id);
  const gap = editor.querySelector("wbr.soft-break");
  const at = gap.previousSibling.length;
  // The whole character that ends at the break or holds it.
  const before = graphemes.segment(run).containing(at - 1);
  const expected = "<div>" + run.slice(0, before.index) + run.slice(before.index + before.segment.length) + "</div>";
  if (n === 0) {
    const box = await settledRect(editor);
    say("editor", Math.round(box.left + 30), Math.round(box.top + 20));
    say("ready", innerWidth, innerHeight);
    await waitFor(() => document.activeElement === editor, 20000);
  }
  editor.focus();
  getSelection().collapse(gap.nextSibling, 0);
  say("placed-" + n, name);
  let result = "removed";
  try {
    await waitFor(async () => saveTimer === null && await stored(id) === expected, 20000);
  } catch (error) {
    const got = await stored(id);
    result = "stored " + got.length + " code units against " + expected.length
      + (loneSurrogate.test(got) ? ", a lone surrogate" : "");
  }
  if (before.index + before.segment.length !== at) result = "a break inside " + JSON.stringify(before.segment) + ", " + result;
  say("done-" + n, result);
}
for (;;) await sleep(1000);'
take_window
click_said editor 60
for n in 0 1 2 3; do
  name=$(page_said "placed-$n" 60)
  xdotool key BackSpace
  result=$(page_said "done-$n" 120)
  case $result in
    removed) ;;
    *) fail "$name: a Backspace just after a break: $result" ;;
  esac
done
exit 0
