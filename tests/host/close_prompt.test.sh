# A close while the new page's title prompt holds the page's script answers
# the prompt as dismissed and then flushes as usual: text typed before the
# prompt whose autosave had not yet run is stored, no page is made, and the
# program ends with status 0 without waiting for the close's backstop. When
# the flush finds the notebook not stored, the window stays and its body
# takes keys again: the answered prompt is gone.
set -e
source "$HOST_TESTS_DIR/page_lib.sh"
seed_store zephyrlume_onboarding_seen true zephyrlume_newpage_tour_seen true
start_window_manager

word=pneumonoultramicroscopicsilicovolcanoconiosis  # 45 letters: asks for a title
notebook="(SELECT value FROM kv WHERE key = 'zephyrlume_data_v1')"

# Types a long word, brings up the prompt for it and closes the window; $2
# is page script run before the close.
prompt_then_close() {  # name flush-setup
  start_page "$1" '
const ask = window.prompt;
window.prompt = (...args) => {
  const answer = ask.apply(window, args);
  say("answer", JSON.stringify(answer));
  return answer;
};
// The autosave'"'"'s pause never ends here: the typed text can reach the store
// only through the close.
const setTimer = window.setTimeout;
window.setTimeout = (run, ms, ...rest) => setTimer(run, ms === 400 ? 3600000 : ms, ...rest);
'"$2$EDITOR_FOCUS_STEPS"'
await waitFor(() => editor.textContent === "'$word' is long", 20000)
  .catch(() => { throw new Error("the body holds " + JSON.stringify(editor.textContent)); });
const range = document.createRange();
range.setStart(editor.firstChild, 0);
range.setEnd(editor.firstChild, "'$word'".length);
say("word", centre(range.getBoundingClientRect()));
await waitFor(() => newPagePopup.style.display === "block", 10000);
say("popup", centre(await settledRect(newPagePopup)));
await waitFor(() => editor.textContent.includes(" again"), 3600000);
say("typed-again");
for (;;) await sleep(1000);'
  focus_editor
  xdotool type --delay 15 "$word is long"
  read -r wx wy <<<"$(page_said word 60)"
  click_at "$wx" "$wy" 2
  click_said popup 10
  page_dialog_shown 1 >/dev/null
  wmctrl -c Quorvane
}

prompt_answer() { grep -a -m1 'CONSOLE LOG @@answer' "$PAGE_LOG" | sed 's/.*@@answer //'; }

prompt_then_close stored ''
# The close's backstop (5 s) would end the program as well, but without the
# flush: the stored body tells the two apart.
wait_for_page_exit 30
expect_eq "$EXIT_STATUS" 0 "exit status after the close"
expect_eq "$(prompt_answer)" null "the prompt's answer"
expect_eq "$(db "SELECT json_extract($notebook, '\$.pages.home.content');")" "$word is long" "the body typed before the prompt"
expect_eq "$(db "SELECT count(*) FROM json_each($notebook, '\$.pages');")" 1 "pages after the close"

# As if the store had refused the save.
db "DELETE FROM kv WHERE key = 'zephyrlume_data_v1';"
prompt_then_close unsaved '
window.flushPendingSave = () => { unsavedReason = "database or disk is full"; return Promise.resolve(); };
'
dialog_up() { xdotool search --name '^Changes Not Saved$' >/dev/null 2>&1; }
wait_until 60 "the dialog about the unsaved notebook" dialog_up
expect_eq "$(prompt_answer)" null "the prompt's answer"
timeout "$(backstop_seconds 10)" xdotool windowactivate --sync "$(xdotool search --name '^Changes Not Saved$' | head -1)" >/dev/null
xdotool key alt+k
wait_until 30 "the dialog to go" eval '! dialog_up'
take_window
xdotool type --delay 15 ' again'
page_said typed-again 20 >/dev/null
echo "close_prompt: ok"
