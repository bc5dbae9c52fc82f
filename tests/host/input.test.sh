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
windows_before=$(count_windows)
more_windows() { [ "$(count_windows)" -gt "$windows_before" ]; }
children() { xwininfo -root -children | awk '/^ *0x/ {print $1}' | sort; }
children_before=$(children)
# The menu is a new window; closed, it stays but is no longer viewable.
menu_closed() {
  local id
  for id in $(comm -13 <(echo "$children_before") <(children)); do
    xwininfo -id "$id" 2>/dev/null | grep -q 'Map State: IsViewable' && return 1
  done
  return 0
}
xdotool mousemove --window "$window" 600 500
xdotool key ctrl+plus ctrl+equal ctrl+plus
xdotool keydown ctrl click 4 click 4 click 4 keyup ctrl

# A right click opens a menu: one more window on the screen. The X server
# hands the keys and the wheel to the program before this click, so once
# the menu is up they have been dealt with; and the page reads its width
# only after the bridge has answered the step below, which comes later.
xdotool mousemove --window "$window" 600 500 click 3
wait_until 10 "the context menu after a right click" more_windows
xdotool key Escape
wait_until 10 "the context menu to close after Escape" menu_closed
set_step zoom

wait_until_ready chooser
xdotool mousemove --window "$window" 30 10 click 1
other_window() { wmctrl -l | grep -v ' Quorvane$' | grep -q .; }
wait_until 10 "a file chooser after a click on the file input" other_window
chooser_id=$(wmctrl -l | grep -v ' Quorvane$' | awk '{print $1; exit}')
wmctrl -i -c "$chooser_id"
set_step chooser

wait_for_exit "$pid" 60
expect_eq "$EXIT_STATUS" 0 "host-run: $(cat "$TEST_HOME/errors")"
result=$(cat "$TEST_HOME/result")
expect_contains "$result" '"unchanged":true' "the page's width and pixel ratio after Ctrl+plus and Ctrl+wheel"
kill "$WINDOW_MANAGER" 2>/dev/null || true
exit 0
