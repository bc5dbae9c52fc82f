# Real input in the host: Ctrl with the plus key or the mouse wheel does not
# zoom the web view, a right click opens the web view's own context menu,
# and the page's file input opens GTK's file chooser.
source "$HOST_TESTS_DIR/lib.sh"
start_window_manager

# The page waits for the shell between steps: the shell writes `step` into
# the database file, the page polls it through the bridge.
set_step() {
  sqlite3 "$DATABASE" "INSERT OR REPLACE INTO kv (key, value) VALUES ('step', '$1');"
}
count_windows() { xwininfo -root -children | grep -c '^ *0x'; }

script=$(host_script input "
  const input = document.createElement('input');
  input.type = 'file';
  input.accept = 'application/json';
  input.style.position = 'fixed';
  input.style.left = '0px';
  input.style.top = '0px';
  input.style.width = '400px';
  input.style.height = '200px';
  input.style.zIndex = '100000';
  document.body.appendChild(input);
  const before = { width: innerWidth, ratio: devicePixelRatio };
  const step = async (name) => {
    await __NATIVE__.invoke('set_store', { key: 'ready', value: name });
    await waitFor(async () => (await __NATIVE__.invoke('get_store', { key: 'step' })) === name, 30000);
  };
  await step('zoom');
  const after = { width: innerWidth, ratio: devicePixelRatio };
  await step('chooser');
  return { unchanged: before.width === after.width && before.ratio === after.ratio, before, after };")
"$HOST_RUN" "$script" >"$TEST_HOME/result" 2>"$TEST_HOME/errors" &
pid=$!
wait_for_window 60
window=$(printf '%d' "$(wmctrl -l | awk '/ Quorvane$/ {print $1; exit}')")
xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowfocus "$window"

wait_until_ready zoom
xdotool mousemove --window "$window" 600 500
xdotool key ctrl+plus ctrl+equal ctrl+plus
xdotool keydown ctrl click 4 click 4 click 4 keyup ctrl
sleep 0.5

# A right click opens a menu: one more window on the screen.
windows_before=$(count_windows)
xdotool mousemove --window "$window" 600 500 click 3
menu=no
for _ in $(seq 50); do
  [ "$(count_windows)" -gt "$windows_before" ] && { menu=yes; break; }
  sleep 0.1
done
expect_eq "$menu" yes "the context menu after a right click"
xdotool key Escape
sleep 0.3
set_step zoom

wait_until_ready chooser
xdotool mousemove --window "$window" 30 10 click 1
chooser=
for _ in $(seq 100); do
  chooser=$(wmctrl -l | grep -v ' Quorvane$' | head -1)
  [ -n "$chooser" ] && break
  sleep 0.1
done
[ -n "$chooser" ] || fail "no file chooser appeared after a click on the file input"
chooser_id=$(echo "$chooser" | awk '{print $1}')
wmctrl -i -c "$chooser_id"
set_step chooser

wait_for_exit "$pid" 60
expect_eq "$EXIT_STATUS" 0 "host-run: $(cat "$TEST_HOME/errors")"
result=$(cat "$TEST_HOME/result")
expect_contains "$result" '"unchanged":true' "the page's width and pixel ratio after Ctrl+plus and Ctrl+wheel"
kill "$WINDOW_MANAGER" 2>/dev/null || true
exit 0
