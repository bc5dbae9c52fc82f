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

# Every wait below is a backstop, not a measurement: a loaded two-core
# machine can take many times as long as a quiet one, so each limit given in
# seconds is stretched by QUORVANE_TIME_SCALE (run_host_test.sh sets it).
TIME_SCALE=${QUORVANE_TIME_SCALE:-4}

# The backstop in whole seconds for a limit of $1 seconds.
backstop_seconds() {
  echo $(($1 * TIME_SCALE))
}

# Polls COMMAND (every 0.1 s) until it succeeds; fails after the backstop of
# $1 seconds, saying that it waited for WHAT.
wait_until() {  # seconds what command [args...]
  local limit
  limit=$(backstop_seconds "$1")
  local what=$2 deadline=$((SECONDS + limit))
  shift 2
  until "$@"; do
    [ "$SECONDS" -lt "$deadline" ] || fail "waited $limit s for $what"
    sleep 0.1
  done
}

window_manager_running() {
  wmctrl -m >/dev/null 2>&1 && return 0
  if ! kill -0 "$WINDOW_MANAGER" 2>/dev/null; then
    cat "$TEST_HOME/openbox.log" >&2
    xdpyinfo >/dev/null 2>&1 || echo "the X server on $DISPLAY does not answer" >&2
    fail "the window manager ended before it was up"
  fi
  return 1
}

start_window_manager() {
  openbox >"$TEST_HOME/openbox.log" 2>&1 &
  WINDOW_MANAGER=$!
  wait_until 60 "the window manager to start" window_manager_running
}

quorvane_window_mapped() {
  wmctrl -l 2>/dev/null | grep -q ' Quorvane$'
}

# Waits until a window titled Quorvane is mapped; fails after the backstop of
# $1 seconds.
wait_for_window() {
  wait_until "${1:-60}" "a window titled Quorvane" quorvane_window_mapped
}

# Waits for process $1 to end, with a backstop of $2 seconds; sets
# EXIT_STATUS.
wait_for_exit() {
  local pid=$1 limit
  limit=$(backstop_seconds "$2")
  local deadline=$((SECONDS + limit))
  while kill -0 "$pid" 2>/dev/null; do
    if [ "$SECONDS" -ge "$deadline" ]; then
      kill -9 "$pid" 2>/dev/null || true
      fail "waited $limit s for process $pid to end"
    fi
    sleep 0.1
  done
  wait "$pid" && EXIT_STATUS=0 || EXIT_STATUS=$?
  return 0
}

stored_value_is() {  # key expected
  [ -e "$DATABASE" ] && [ "$(stored_value "$1" 2>/dev/null)" = "$2" ]
}

# Waits until the stored value of key $1 is $2, with a backstop of $3
# seconds (default 60).
wait_for_stored() {  # key expected [seconds]
  wait_until "${3:-60}" "the stored $1 to be [$2]" stored_value_is "$1" "$2"
}

file_has_content() { [ -s "$1" ]; }

# Waits until the file $1 exists and is not empty, with a backstop of $2
# seconds (default 10).
wait_for_file() {  # path [seconds]
  wait_until "${2:-10}" "the file $1 (its folder holds: $(ls -A "$(dirname "$1")" 2>/dev/null | tr '\n' ' '))" file_has_content "$1"
}

# Stores `step` = $1 for a page script that waits for the shell between
# steps (it polls get_store('step') through the bridge).
set_step() {
  sqlite3 -cmd '.timeout 5000' "$DATABASE" "INSERT OR REPLACE INTO kv (key, value) VALUES ('step', '$1');"
}

# Waits until the running script has stored `ready` = $1.
wait_until_ready() {
  wait_until 60 "the page script to get ready ($1)" stored_value_is ready "$1"
}

# Writes a host-run script to a file and prints its path.
host_script() {  # name body
  local file=$TEST_HOME/$1.js
  printf '%s\n' "$2" >"$file"
  echo "$file"
}
