# Helpers for tests/host/*.test.sh (run by run_host_test.sh, which sets HOME,
# the XDG folders, QUORVANE and HOST_RUN).

DATA_FOLDER=$XDG_DATA_HOME/com.example.zephyrlume
DATABASE=$DATA_FOLDER/zephyrlume.db

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

expect_eq() {  # actual expected what
  [ "$1" = "$2" ] || fail "$3: expected [$2], got [$1]"
}

expect_contains() {  # text needle what
  case $1 in
    *"$2"*) ;;
    *) fail "$3: [$2] not found in: $1" ;;
  esac
}

# The stored value of a key, read from the database file itself.
stored_value() {
  sqlite3 "$DATABASE" "SELECT value FROM kv WHERE key = '$1';"
}

start_window_manager() {
  local log=$TEST_HOME/openbox.log
  openbox >"$log" 2>&1 &
  WINDOW_MANAGER=$!
  # A loaded machine can take a while to bring openbox up; give it 60 s.
  for _ in $(seq 600); do
    wmctrl -m >/dev/null 2>&1 && return 0
    kill -0 "$WINDOW_MANAGER" 2>/dev/null || break
    sleep 0.1
  done
  cat "$log" >&2
  fail "the window manager did not start"
}

# Waits until a window titled Quorvane is mapped; fails after $1 seconds.
wait_for_window() {
  local seconds=${1:-60}
  for _ in $(seq $((seconds * 10))); do
    wmctrl -l 2>/dev/null | grep -q ' Quorvane$' && return 0
    sleep 0.1
  done
  fail "no window titled Quorvane appeared within $seconds s"
}

# Waits for process $1 to end within $2 seconds; sets EXIT_STATUS.
wait_for_exit() {
  local pid=$1 seconds=$2
  for _ in $(seq $((seconds * 10))); do
    if ! kill -0 "$pid" 2>/dev/null; then
      wait "$pid" && EXIT_STATUS=0 || EXIT_STATUS=$?
      return 0
    fi
    sleep 0.1
  done
  kill -9 "$pid" 2>/dev/null || true
  fail "process $pid did not end within $seconds s"
}

# Waits until the running script has stored `ready` = $1; fails after 60 s.
wait_until_ready() {
  for _ in $(seq 600); do
    [ -e "$DATABASE" ] && [ "$(stored_value ready 2>/dev/null)" = "$1" ] && return 0
    sleep 0.1
  done
  fail "the page script did not get ready ($1)"
}

# Writes a host-run script to a file and prints its path.
host_script() {  # name body
  local file=$TEST_HOME/$1.js
  printf '%s\n' "$2" >"$file"
  echo "$file"
}
