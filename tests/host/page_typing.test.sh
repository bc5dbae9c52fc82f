# Typing into the page body with the real keyboard: the autosave writes the
# body into the database file; and text typed 100 ms before the window is
# closed, while the autosave still waits for its pause, is flushed by the
# close and is in the file after the program has ended with status 0; the
# next start shows it.
set -e
source "$HOST_TESTS_DIR/page_lib.sh"
seed_store zephyrlume_onboarding_seen true
start_window_manager

start_page typing '
// Watches the close: the host calls the page flush and waits for it.
const flush = flushPendingSave;
window.flushPendingSave = () => {
  say("flush", saveTimer !== null ? "pending" : "idle", JSON.stringify(editor.textContent));
  return flush();
};
'"$EDITOR_FOCUS_STEPS"'
await waitFor(() => editor.textContent === "Typed by hand, then closed", 20000);
say("typed");
for (;;) await sleep(1000);'
focus_editor

content="json_extract((SELECT value FROM kv WHERE key = 'zephyrlume_data_v1'), '\$.pages.home.content')"
xdotool type --delay 25 'Typed by hand'
wait_for_db "SELECT $content;" 'Typed by hand' "the typed body after the autosave"
expect_eq "$(db "SELECT json_extract(value, '\$.pages.home.title') FROM kv WHERE key = 'zephyrlume_data_v1';")" \
  Home "the title, untouched by typing in the body"

# The close 100 ms after the last key has reached the page: its autosave's
# 400 ms are not over. (Waiting for the page matters under load: keys still
# queued in the host when the close comes are never typed at all.)
xdotool type --delay 25 ', then closed'
page_said typed 10 >/dev/null
sleep 0.1
wmctrl -c Quorvane
wait_for_page_exit 20
expect_eq "$EXIT_STATUS" 0 "exit status after closing with an autosave pending"
flush=$(grep -a -m1 'CONSOLE LOG @@flush' "$PAGE_LOG" | sed 's/.*@@flush //') || true
case $flush in
  'pending "Typed by hand, then closed"') ;;
  'idle "Typed by hand, then closed"')
    # Correct, but the autosave won the race: the machine took more than
    # 300 ms to deliver the close, so this run did not need the flush.
    echo "note: the autosave had already written before the close; the flush had nothing to do" >&2 ;;
  '') fail "the close did not call the page's flush" ;;
  *) fail "the close's flush found [$flush], not the typed body" ;;
esac
expect_eq "$(db "SELECT $content;")" 'Typed by hand, then closed' "the body in the database after the close"
expect_eq "$(db 'PRAGMA integrity_check;')" ok "database integrity"

# The next start shows what was typed.
start_page restart '
say("shown", JSON.stringify(current), JSON.stringify(editor.textContent));
for (;;) await sleep(1000);'
said=$(page_said shown 60)
expect_eq "$said" '"home" "Typed by hand, then closed"' "the body shown at the next start"
exit 0
