# A close while the notebook in memory is not stored (its data folder is
# full) keeps the window open and says so in a dialog, the store keeping its
# last good value: "Keep Open" leaves the window usable and a later close
# tries the save again, which lands once there is room; "Close Anyway" ends
# the program with status 0.
set -e
source "$HOST_TESTS_DIR/page_lib.sh"

# A notebook of about 2 MB on a 3 MB file system: the store overwrites the
# pages it frees, so replacing the notebook needs about as much room again.
mkdir -p "$DATA_FOLDER"
if ! mount -t tmpfs -o size=3m quorvane-full "$DATA_FOLDER" 2>"$TEST_HOME/mount.log"; then
  echo "SKIP: no tmpfs could be mounted as the data folder ($(cat "$TEST_HOME/mount.log")); a full disk needs root"
  exit 0
fi
cleanup() {
  page_cleanup
  # The killed program may still hold the database open for a moment.
  umount "$DATA_FOLDER" 2>/dev/null || umount -l "$DATA_FOLDER" 2>/dev/null || true
}
trap cleanup EXIT
seed_store zephyrlume_onboarding_seen true zephyrlume_newpage_tour_seen true
db "INSERT INTO kv (key, value) VALUES ('zephyrlume_data_v1', json_object('pages', json_object(
  'home', json_object('id', 'home', 'title', 'Home', 'content', 'Old text', 'updated', 1),
  'bulk', json_object('id', 'bulk', 'title', 'Bulk', 'updated', 1,
    'content', replace(hex(zeroblob(400000)), '00', 'word ')))));"
notebook() { db "SELECT value FROM kv WHERE key = 'zephyrlume_data_v1';" | sha256sum; }
seeded=$(notebook)
start_window_manager

program_runs() { kill -0 "$PAGE_PID" 2>/dev/null || fail "the program ended; its output ends with: $(page_output_tail)"; }
dialog_up() { program_runs; xdotool search --name '^Changes Not Saved$' >/dev/null 2>&1; }
dialog_gone() { ! dialog_up; }

# Types $1 at the end of the body and closes the window once the page has
# it; the dialog must come, with the program running and the store as it was.
type_and_close() {  # text name
  start_page "unsaved_$2" "$EDITOR_FOCUS_STEPS"'
await waitFor(() => editor.textContent.endsWith("'"$1"'"), 20000);
say("typed");
for (;;) await sleep(1000);'
  focus_editor
  xdotool key End
  xdotool type --delay 25 "$1"
  page_said typed 20 >/dev/null
  wmctrl -c Quorvane
  wait_until 60 "the dialog about the unsaved notebook" dialog_up
  program_runs
  expect_eq "$(notebook)" "$seeded" "the stored notebook while the dialog is up"
}

answer_dialog() {  # keys
  local dialog
  dialog=$(xdotool search --name '^Changes Not Saved$' | head -1)
  timeout "$(backstop_seconds 10)" xdotool windowactivate --sync "$dialog" >/dev/null 2>&1 || true
  xdotool key "$1"
}

type_and_close ' lost words' anyway
# A second close while the question is open only brings it forward.
wmctrl -c Quorvane
answer_dialog Escape
wait_until 30 "the dialog to go after Escape" dialog_gone
program_runs
# Still not stored: the next close tries again and asks again.
wmctrl -c Quorvane
wait_until 60 "the dialog at the second close" dialog_up
program_runs
answer_dialog alt+c
wait_for_page_exit 30
expect_eq "$EXIT_STATUS" 0 "exit status after Close Anyway"
expect_eq "$(notebook)" "$seeded" "the stored notebook after Close Anyway"

# Room made while the window stays open: the next close stores the edit and
# ends without a word.
type_and_close ' kept words' room
answer_dialog alt+k
wait_until 30 "the dialog to go after Keep Open" dialog_gone
mount -o remount,size=64m "$DATA_FOLDER"
wmctrl -c Quorvane
wait_for_page_exit 30
expect_eq "$EXIT_STATUS" 0 "exit status of the close after room was made"
expect_eq "$(db "SELECT json_extract(value, '\$.pages.home.content') FROM kv WHERE key = 'zephyrlume_data_v1';")" \
  'Old text kept words' "the body stored by the close"
echo "close_unsaved: ok"
