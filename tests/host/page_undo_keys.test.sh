# Undo and redo from the real keyboard: text typed into the body, then
# Ctrl+A and Delete, comes back with Ctrl+Z, and Ctrl+Shift+Z and Ctrl+Y
# take it away again, each in the editor and in the database file. The
# keys also work with Caps Lock on, and do nothing while a script dialog
# of the page is up.
set -e
source "$HOST_TESTS_DIR/page_lib.sh"
seed_store zephyrlume_onboarding_seen true
start_window_manager

# The page says each body it sees, its text and then, after a tab, its
# HTML, so the test knows the keys have been dealt with before it sends the
# next ones, and what the store must hold. F2 ends that and brings up a
# confirm.
start_page undo_keys '
let asked = false;
addEventListener("keydown", (event) => { if (event.key === "F2") asked = true; });
'"$EDITOR_FOCUS_STEPS"'
let seen = editor.innerHTML;
for (;;) {
  const now = await waitFor(() => (editor.innerHTML !== seen && { html: editor.innerHTML }) || (asked && { confirm: true }), 600000);
  if (now.confirm) break;
  seen = now.html;
  say("body", JSON.stringify(editor.textContent) + "\t" + seen);
}
say("confirmed", confirm("Undo behind this?"));
say("answered", JSON.stringify(editor.innerHTML));
await waitFor(() => editor.innerHTML !== seen, 600000);
say("after the dialog", JSON.stringify(editor.textContent));
for (;;) await sleep(1000);'
focus_editor

typed='Typed by hand'
content="json_extract((SELECT value FROM kv WHERE key = 'zephyrlume_data_v1'), '\$.pages.home.content')"
said_bodies() { grep -a 'CONSOLE LOG @@body ' "$PAGE_LOG" | sed 's/.*@@body //'; }
# The n-th body the page said, once it has said it.
nth_body() {  # n what
  local limit deadline line
  limit=$(backstop_seconds 20)
  deadline=$((SECONDS + limit))
  for (( ; ; )); do
    line=$(said_bodies | sed -n "$1p")
    [ -n "$line" ] && { echo "$line"; return 0; }
    kill -0 "$PAGE_PID" 2>/dev/null || fail "$2: the program ended; its output ends with:
$(page_output_tail)"
    [ "$SECONDS" -lt "$deadline" ] || fail "$2: waited $limit s for the body to change; the output ends with:
$(page_output_tail)"
    sleep 0.1
  done
}
body_count=0
# The body the page shows next has the text $1; the store then holds the
# editor's HTML.
expect_body() {  # text what
  body_count=$((body_count + 1))
  local said
  said=$(nth_body "$body_count" "$2")
  expect_eq "${said%%$'\t'*}" "\"$1\"" "$2: the text in the editor"
  wait_for_db "SELECT $content;" "${said#*$'\t'}" "$2: the stored body"
}
last_body_is() { [ "$(said_bodies | tail -1)" = "$1" ]; }

xdotool type --delay 25 "$typed"
wait_until 20 "the page to show the typed body" last_body_is "\"$typed\""$'\t'"$typed"
body_count=$(said_bodies | wc -l)
wait_for_db "SELECT $content;" "$typed" "the typed body after the autosave"

xdotool key ctrl+a Delete
expect_body '' "Ctrl+A, Delete"

# The body after the keys, and the keys that xdotool presses. Caps Lock
# turns the z into a Z; the keys must not care.
while read -r result keys; do
  case $result in
    typed) result=$typed ;;
    empty) result= ;;
  esac
  xdotool key $keys </dev/null
  expect_body "$result" "$keys"
done <<'KEYS'
typed ctrl+z
empty ctrl+shift+z
typed ctrl+z
empty ctrl+y
typed Caps_Lock ctrl+z Caps_Lock
empty Caps_Lock ctrl+shift+z Caps_Lock
KEYS

# With a confirm up, Ctrl+Z belongs to the dialog: once the dialog is
# answered, the body is as it was; a key typed then comes after it.
xdotool key F2
page_dialog_shown 1 >/dev/null
xdotool key ctrl+z Escape
expect_eq "$(page_said confirmed)" false "the confirm's answer"
page_said answered >/dev/null
xdotool type '!'
expect_eq "$(page_said 'after the dialog')" '"!"' "the body typed into after the dialog"
exit 0
