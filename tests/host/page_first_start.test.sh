# The program's first start with nothing stored: the page writes the default
# notebook (one page "home" titled "Home", empty, stamped now) in compact
# JSON and the theme into the database file; the trail and the tours' seen
# flags stay unwritten, since nobody navigated or finished a tour.
set -e
source "$HOST_TESTS_DIR/page_lib.sh"
start_window_manager

[ -e "$DATABASE" ] && fail "a database exists before the first start"
before=$(($(date +%s%3N) - 1000))
"$QUORVANE" >"$TEST_HOME/quorvane.log" 2>&1 &
PAGE_PID=$!
wait_for_window 60

notebook="(SELECT value FROM kv WHERE key = 'zephyrlume_data_v1')"
wait_for_db "SELECT json_extract($notebook, '\$.pages.home.title');" Home "the default notebook's home page" 30
# The render's autosave writes the notebook a second time 400 ms after the
# first, the same apart from the stamp; the checks below hold for either.
wait_for_db "SELECT count(*) FROM kv WHERE key = 'zephyrlume_theme' AND value IN ('light', 'dark');" \
  1 "the theme, light or dark" 10

expect_eq "$(db "SELECT json_valid($notebook);")" 1 "the notebook is JSON"
expect_eq "$(db "SELECT $notebook = json($notebook);")" 1 "the notebook is stored compact"
expect_eq "$(db "SELECT group_concat(key) FROM json_each($notebook, '\$.pages');")" home "the pages of the default notebook"
expect_eq "$(db "SELECT group_concat(key) FROM json_each($notebook);")" pages "the members of the default notebook"
expect_eq "$(db "SELECT json_extract($notebook, '\$.pages.home.id') || '|' || json_extract($notebook, '\$.pages.home.content') || '|' || json_type($notebook, '\$.pages.home.updated');")" \
  "home||integer" "id, content and type of updated of the home page"
updated=$(db "SELECT json_extract($notebook, '\$.pages.home.updated');")
after=$(($(date +%s%3N) + 1000))
[ "$updated" -ge "$before" ] && [ "$updated" -le "$after" ] ||
  fail "home's updated ($updated) is not the time of the start ($before..$after)"
theme=$(db "SELECT value FROM kv WHERE key = 'zephyrlume_theme';")
case $theme in light | dark) ;; *) fail "stored theme is [$theme], not light or dark" ;; esac
expect_eq "$(db "SELECT group_concat(key) FROM (SELECT key FROM kv ORDER BY key);")" \
  "zephyrlume_data_v1,zephyrlume_theme" "the keys after a first start"

wmctrl -c Quorvane
wait_for_page_exit 20
expect_eq "$EXIT_STATUS" 0 "exit status after the window was closed"
expect_eq "$(db 'PRAGMA integrity_check;')" ok "database integrity"
expect_eq "$(db "SELECT json_extract($notebook, '\$.pages.home.title');")" Home "the notebook after the close"
exit 0
