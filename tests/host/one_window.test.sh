# One program per notebook: a second start while the first window is open
# ends at once with status 101 and says the notebook is open in another
# window, leaving one window; what is typed in the first window before and
# after is saved and is still in the file once the first window is closed.
set -e
source "$HOST_TESTS_DIR/page_lib.sh"
seed_store zephyrlume_onboarding_seen true
start_window_manager

start_page first "$EDITOR_FOCUS_STEPS"'
for (;;) await sleep(1000);'
focus_editor

content="json_extract((SELECT value FROM kv WHERE key = 'zephyrlume_data_v1'), '\$.pages.home.content')"
xdotool type --delay 25 'First window'
wait_for_db "SELECT $content;" 'First window' "the body typed in the first window" 20

second_log=$TEST_HOME/second.log
"$QUORVANE" >"$second_log" 2>&1 &
second=$!
wait_for_exit "$second" 60
expect_eq "$EXIT_STATUS" 101 "exit status of the second start"
expect_contains "$(cat "$second_log")" \
  "Setup(HookFailed(\"The notebook $DATABASE is already open in another window\"))" \
  "the second start's fatal report"
expect_eq "$(wmctrl -l | grep -c ' Quorvane$')" 1 "windows titled Quorvane after the second start"
expect_eq "$(db "SELECT $content;")" 'First window' "the body after the second start"

# The first window still saves, and nothing undoes it.
timeout 10 xdotool windowactivate --sync "$WINDOW" >/dev/null 2>&1 || true
xdotool type --delay 25 ', kept'
wait_for_db "SELECT $content;" 'First window, kept' "the body typed after the second start" 20
wmctrl -c Quorvane
wait_for_page_exit 30
expect_eq "$EXIT_STATUS" 0 "exit status of the first window's close"
expect_eq "$(db "SELECT $content;")" 'First window, kept' "the body in the file after the close"
exit 0
