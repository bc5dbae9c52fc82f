# Started off the main thread, the host stops with status 101 and its own
# message, before any window or store exists.
source "$HOST_TESTS_DIR/lib.sh"
limit=$(backstop_seconds 60)
set +e
timeout "$limit" "$OFF_MAIN_THREAD" >/dev/null 2>"$TEST_HOME/stderr"
status=$?
set -e
[ "$status" -ne 124 ] || fail "waited $limit s for the program to stop"

err=$(cat "$TEST_HOME/stderr")
expect_eq "$status" 101 "exit status"
expect_contains "$err" "the event loop must be created on the main thread" "message"
expect_contains "$err" "stopped at src/main/host_main.cpp:" "position line"
wmctrl -l 2>/dev/null | grep -q ' Quorvane$' && fail "a window was created"
[ -e "$DATABASE" ] && fail "the store was opened"
exit 0
