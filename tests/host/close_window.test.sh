# Closing the window as a user does (the window manager's close) ends the
# program with status 0 and leaves the database consistent; the page's
# flush function is waited for, but never longer than about 5 s.
source "$HOST_TESTS_DIR/lib.sh"
start_window_manager

close_and_wait() {  # pid seconds
  wait_for_window 60
  wmctrl -c Quorvane
  wait_for_exit "$1" "$2"
}

# Starts a script that makes $2 the page's flush function and then stores
# `ready` = $1; returns once it has, the script's process in pid.
start_with_flush() {  # ready flush
  script=$(host_script "$1_flush" "
  window.flushPendingSave = $2;
  await __NATIVE__.invoke('set_store', { key: 'ready', value: '$1' });
  for (;;) await sleep(1000);")
  "$HOST_RUN" "$script" >/dev/null 2>&1 &
  pid=$!
  wait_until_ready "$1"
}

# The program itself: a window titled Quorvane, 1200 x 800, closed by the
# window manager, exit 0, the store's table in place.
"$QUORVANE" >/dev/null 2>&1 &
pid=$!
wait_for_window 60
window=$(wmctrl -l | awk '/ Quorvane$/ {print $1; exit}')
geometry=$(xwininfo -id "$window" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w "x" h}')
expect_eq "$geometry" "1200x800" "window size"
xprop -id "$window" WM_CLASS | grep -q '"com.example.zephyrlume"' || fail "window class is not the identifier"
xprop -id "$window" _NET_WM_ICON | grep -q 'Icon (16 x 16)' || fail "the window has no 16 x 16 icon"
close_and_wait "$pid" 30
expect_eq "$EXIT_STATUS" 0 "exit status after close"
expect_eq "$(sqlite3 "$DATABASE" 'PRAGMA integrity_check;')" ok "database integrity"
sqlite3 "$DATABASE" '.schema kv' | grep -q 'CREATE TABLE kv' || fail "table kv missing"

# Writes answered before the close are in the file afterwards.
script=$(host_script write_then_wait "
  await __NATIVE__.invoke('set_store', { key: 'before_close', value: 'written' });
  document.title = 'written';
  for (;;) await sleep(1000);")
"$HOST_RUN" "$script" >/dev/null 2>&1 &
pid=$!
wait_for_window 60
wait_for_stored before_close written 10
close_and_wait "$pid" 30
expect_eq "$EXIT_STATUS" 0 "exit status after close with a write"
expect_eq "$(stored_value before_close)" written "value written before the close"
expect_eq "$(sqlite3 "$DATABASE" 'PRAGMA integrity_check;')" ok "database integrity after writes"

# A flush function that saves within the limit is waited for.
start_with_flush prompt "() => new Promise((resolve) => setTimeout(() => {
    __NATIVE__.invoke('set_store', { key: 'flushed', value: 'yes' }).then(resolve);
  }, 300))"
close_and_wait "$pid" 30
expect_eq "$EXIT_STATUS" 0 "exit status after a prompt flush"
expect_eq "$(stored_value flushed)" yes "the flush's write reached the store before the exit"

# A flush that answers far too late does not hold the window open.
start_with_flush late "() => new Promise((resolve) => setTimeout(resolve, 60000))"
close_and_wait "$pid" 20
expect_eq "$EXIT_STATUS" 0 "exit status after a late flush"

# A flush that fails closes at once as well.
start_with_flush failing "() => Promise.reject(new Error('disk on fire'))"
close_and_wait "$pid" 20
expect_eq "$EXIT_STATUS" 0 "exit status after a failing flush"
kill "$WINDOW_MANAGER" 2>/dev/null || true
exit 0
