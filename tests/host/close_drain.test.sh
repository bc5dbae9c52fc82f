# Writes the page hands over without waiting, right as the window closes,
# are all in the database file when the program has ended.
source "$HOST_TESTS_DIR/lib.sh"
start_window_manager

script=$TEST_HOME/close_drain.js
cat >"$script" <<'JS'
window.flushPendingSave = () => {
  for (let i = 0; i < 4; i++) {
    __NATIVE__.invoke('set_store', { key: 'drain_' + i, value: String(i).repeat(20000) });
  }
  return Promise.resolve();
};
await __NATIVE__.invoke('set_store', { key: 'ready', value: 'yes' });
for (;;) await sleep(1000);
JS
"$HOST_RUN" "$script" >/dev/null 2>&1 &
pid=$!
wait_for_window 60
wait_until_ready yes
wmctrl -c Quorvane
wait_for_exit "$pid" 60
expect_eq "$EXIT_STATUS" 0 "exit status after close"
rows=$(sqlite3 "$DATABASE" "SELECT key || ':' || length(value) FROM kv WHERE key LIKE 'drain_%' ORDER BY key;")
expect_eq "$rows" "drain_0:20000
drain_1:20000
drain_2:20000
drain_3:20000" "writes handed over at the close"
kill "$WINDOW_MANAGER" 2>/dev/null || true
echo "close_drain: ok"
