# Letters copied with the real keys across the shown breaks of a long run
# and pasted into another page: the other page shows them, and neither its
# stored body nor the notebook (what the JSON export writes) holds a break.
set -e
source "$HOST_TESTS_DIR/page_lib.sh"
seed_store zephyrlume_onboarding_seen true zephyrlume_newpage_tour_seen true
start_window_manager

start_page copied_breaks '
const run = Array.from({ length: 10000 }, (_, i) => String.fromCharCode(97 + i % 26)).join("");
data.pages.lw = { id: "lw", title: "Long word", content: "<div>" + run + "</div>", updated: 1 };
data.pages.other = { id: "other", title: "Other", content: "other body", updated: 1 };
await go("lw");
'"$EDITOR_FOCUS_STEPS"'
let copies = 0;
document.addEventListener("copy", () => { copies += 1; });
const gaps = editor.querySelectorAll("wbr.soft-break");
const range = document.createRange();
range.setStart(gaps[0].previousSibling, gaps[0].previousSibling.length - 3);
range.setEnd(gaps[2].nextSibling, 3);
getSelection().removeAllRanges();
getSelection().addRange(range);
const copied = range.toString();
say("selected", copied.length);
await waitFor(() => copies === 1, 20000);
await go("other");
editor.focus();
getSelection().collapse(editor.lastChild, editor.lastChild.length);
say("placed");
await waitFor(() => editor.textContent === "other body" + copied, 20000);
await waitFor(() => saveTimer === null && autosaveStatus.textContent === "Saved", 20000);
say("pasted", editor.querySelectorAll("wbr").length, strip(data.pages.other.content) === "other body" + copied);
for (;;) await sleep(1000);'
focus_editor
page_said selected 30 >/dev/null
xdotool key ctrl+c
page_said placed 30 >/dev/null
xdotool key ctrl+v
read -r shown same <<<"$(page_said pasted 60)"
# Without the breaks in the paste there would be nothing to check.
[ "$shown" -ge 2 ] || fail "the paste brought $shown breaks into the other page, not the two copied"
expect_eq "$same" true "the pasted letters in the other page's body in memory"
notebook=$(db "SELECT value FROM kv WHERE key = 'zephyrlume_data_v1';")
other=$(db "SELECT json_extract(value, '\$.pages.other.content') FROM kv WHERE key = 'zephyrlume_data_v1';")
case $other in *wbr*) fail "the other page's stored body holds a break: $other" ;; esac
case $notebook in *soft-break*) fail "the stored notebook holds a shown break" ;; esac
exit 0
