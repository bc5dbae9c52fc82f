# Start-up failures end with the fatal report on stderr and status 101,
# before any window remains.
source "$HOST_TESTS_DIR/lib.sh"

# Runs the program with the given environment changes; sets STATUS and ERR.
# Most of these failures come after the web view has started its processes,
# which takes seconds on a loaded machine; the limit is a backstop only.
run_failing() {
  local err_file=$TEST_HOME/stderr limit
  limit=$(backstop_seconds 60)
  set +e
  timeout "$limit" env "$@" "$QUORVANE" >/dev/null 2>"$err_file"
  STATUS=$?
  set -e
  ERR=$(cat "$err_file")
  [ "$STATUS" -ne 124 ] || fail "waited $limit s for the program to stop ($*); its output: $ERR"
}

check_report() {  # what expected-ending
  expect_eq "$STATUS" 101 "$1: exit status"
  expect_contains "$ERR" "thread 'main' stopped at src/main/host_main.cpp:" "$1: thread and position line"
  expect_contains "$ERR" "$2" "$1: fatal message"
  expect_contains "$ERR" "backtrace" "$1: hint line"
  wmctrl -l 2>/dev/null | grep -q ' Quorvane$' && fail "$1: a window remained"
  return 0
}

# No data folder can be found.
run_failing -u HOME -u XDG_DATA_HOME
check_report "no data folder" ': Setup(HookFailed("Failed to get app data dir"))'

# A file stands where the data folder should be.
mkdir -p "$XDG_DATA_HOME"
echo "not a folder" >"$DATA_FOLDER"
run_failing
check_report "file in place of the folder" 'Setup(HookFailed("File exists (os error 17)"))'
rm "$DATA_FOLDER"

# The database file is not a database.
mkdir -p "$DATA_FOLDER"
head -c 4096 /dev/urandom >"$DATABASE"
run_failing
check_report "not a database" 'Setup(HookFailed("file is not a database"))'
rm "$DATABASE"

# No display: the event loop cannot be created; GTK must not end the
# process on its own terms.
run_failing -u DISPLAY -u WAYLAND_DISPLAY
check_report "no display" 'EventLoopCreation('
[ -e "$DATABASE" ] && fail "no display: the store was opened before the event loop existed"

# A file where the web view's data folder should be fails the window.
rm -rf "$XDG_STATE_HOME" "$DATA_FOLDER"
mkdir -p "$XDG_STATE_HOME"
echo "not a folder" >"$XDG_STATE_HOME/com.example.zephyrlume"
run_failing
check_report "web view data folder" 'WindowCreation("File exists (os error 17)")'
[ -e "$DATABASE" ] && fail "web view data folder: the hook ran although the window failed"
exit 0
