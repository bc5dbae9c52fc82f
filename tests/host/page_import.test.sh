# "Import JSON", clicked for real, opens the web view's GTK file chooser;
# picking a prepared export there (typed into its location bar, as a user
# can) replaces the whole notebook: the page shows the imported home with a
# trail of home alone, and the autosave puts the imported pages, and only
# those, into the database, the trail written as ["home"].
set -e
source "$HOST_TESTS_DIR/page_lib.sh"
seed_store zephyrlume_onboarding_seen true
export_file="$HOME/backup folder/quorvane.json"
mkdir -p "$(dirname "$export_file")"
printf '%s' '{"pages":{"home":{"id":"home","title":"Imported home","content":"See <span class=\"link-word pulse\" data-id=\"p42\" contenteditable=\"false\">child</span> and ü","updated":1700000000000},"p42":{"id":"p42","title":"Imported child","content":"","updated":1700000000001}},"extra":{"kept":true}}' >"$export_file"
start_window_manager

start_page import '
// A notebook of its own first, with a trail of two pages, so that the
// import has something to replace.
data.pages.p1 = { id: "p1", title: "Before the import", content: "old", updated: Date.now() };
await go("p1");
await waitFor(() => saveTimer === null && autosaveStatus.textContent === "Saved", 5000);
say("before", JSON.stringify(path));
say("hamburger", centre(rectOf(document.getElementById("hamburger"))));
say("ready", innerWidth, innerHeight);
await waitFor(() => slidePanel.classList.contains("open"), 20000);
say("import", centre(await settledRect(document.getElementById("importBtn"))));
await waitFor(() => data.pages.home && data.pages.home.title === "Imported home", 60000);
say("imported", current, JSON.stringify(path), JSON.stringify(titleEl.innerText), JSON.stringify(crumbs.textContent),
  JSON.stringify(editor.textContent), slidePanel.classList.contains("open") ? "panel-open" : "panel-closed");
for (;;) await sleep(1000);'
take_window
said=$(page_said before)
expect_eq "$said" '["home","p1"]' "the trail before the import"
wait_for_db "SELECT value FROM kv WHERE key = 'zephyrlume_path';" '["home","p1"]' "the stored trail before the import"
click_said hamburger
click_said import 10

other_window() { wmctrl -l | grep -qv ' Quorvane$'; }
wait_until 10 "a file chooser window after the click on Import JSON" other_window
chooser=$(printf '%d' "$(wmctrl -l | awk '!/ Quorvane$/ {print $1; exit}')")
timeout "$(backstop_seconds 10)" xdotool windowactivate --sync "$chooser" >/dev/null 2>&1 || true
chooser_active() { [ "$(xdotool getactivewindow 2>/dev/null)" = "$chooser" ]; }
wait_until 10 "the file chooser to take the focus" chooser_active
# The keys reach the chooser in order: Ctrl+L opens its location entry
# before the path is typed into it, and Return comes last.
xdotool key ctrl+l
xdotool type --delay 10 "$export_file"
screenshot page_import_chooser.png
xdotool key Return
imported=$(page_said imported 15)
expect_eq "$imported" 'home ["home"] "Imported home" "Imported home" "See child and ü" panel-closed' \
  "current page, trail, title, breadcrumbs, body and side panel after the import"
wmctrl -l | grep -qv ' Quorvane$' && fail "the file chooser is still open: $(wmctrl -l)"

notebook="(SELECT value FROM kv WHERE key = 'zephyrlume_data_v1')"
wait_for_db "SELECT group_concat(key) FROM json_each($notebook, '\$.pages');" "home,p42" \
  "the pages in the database after the import's autosave"
expect_eq "$(db "SELECT json_extract($notebook, '\$.pages.home.title') || '|' || json_extract($notebook, '\$.pages.p42.title') || '|' || json_extract($notebook, '\$.pages.p42.updated') || '|' || json_extract($notebook, '\$.extra.kept');")" \
  "Imported home|Imported child|1700000000001|1" "imported titles, the untouched page's stamp, the extra member"
expect_contains "$(db "SELECT json_extract($notebook, '\$.pages.home.content');")" 'data-id="p42"' "the imported link word"
wait_for_db "SELECT value FROM kv WHERE key = 'zephyrlume_path';" '["home"]' "the stored trail after the import"
expect_eq "$(db 'PRAGMA integrity_check;')" ok "database integrity"
exit 0
