# Helpers for the page_*.test.sh tests: the real page in the real host,
# driven with real input through xdotool and read back from the database
# file. Run by run_host_test.sh (fresh HOME, own X server and session bus).
#
# The page talks to the test through its console: host-run --console copies
# it to PAGE_LOG, and a page script announces each step with say(name, ...),
# which the test waits for with page_said. The test talks to the page only
# through real input, which the page script waits for.
source "$HOST_TESTS_DIR/lib.sh"

# The tests run under set -e: a command that fails says which and where
# instead of ending the test without a word.
set -E
trap 'echo "FAIL: [$BASH_COMMAND] ended with status $? (line $LINENO)" >&2' ERR

PAGE_LOG=$TEST_HOME/page.log
PAGE_PID=
WINDOW=

# Where screenshots and other files worth keeping after the run go: the
# build folder, never the source tree.
ARTIFACTS_DIR=${TEST_ARTIFACTS_DIR:-$(dirname "$QUORVANE")/test-artifacts}

page_cleanup() {
  [ -n "$PAGE_PID" ] && kill -9 "$PAGE_PID" 2>/dev/null
  [ -n "${WINDOW_MANAGER:-}" ] && kill "$WINDOW_MANAGER" 2>/dev/null
  return 0
}
trap page_cleanup EXIT

# sqlite3 on the store's file; the host may be writing at the same moment.
db() {
  sqlite3 -cmd '.timeout 5000' "$DATABASE" "$@"
}

# Puts key/value pairs into the store before the program first starts (the
# store keeps an existing table, so this is what a user's earlier run left).
seed_store() {  # key value [key value ...]
  mkdir -p "$DATA_FOLDER"
  db "CREATE TABLE IF NOT EXISTS kv (key TEXT PRIMARY KEY, value TEXT NOT NULL);"
  while [ $# -ge 2 ]; do
    db "INSERT OR REPLACE INTO kv (key, value) VALUES ('${1//\'/\'\'}', '${2//\'/\'\'}');"
    shift 2
  done
}

# Waits until the SQL query $1 prints $2, with a backstop of $4 seconds
# (default 10); fails with what it printed last.
wait_for_db() {  # query expected what [seconds]
  local query=$1 expected=$2 what=$3 limit got=
  limit=$(backstop_seconds "${4:-10}")
  local deadline=$((SECONDS + limit))
  for (( ; ; )); do
    if [ -e "$DATABASE" ]; then
      got=$(db "$query" 2>&1) && [ "$got" = "$expected" ] && return 0
    fi
    [ "$SECONDS" -lt "$deadline" ] || break
    sleep 0.1
  done
  fail "$what: waited $limit s for [$expected] in the database, last read [$got]"
}

# Helpers every page script gets in front of its own text.
PAGE_HELPERS='
const say = (name, ...values) => console.log("@@" + name, values.join(" "));
const rectOf = (element) => element.getBoundingClientRect();
const centre = (rect) => Math.round(rect.left + rect.width / 2) + " " + Math.round(rect.top + rect.height / 2);
// A rectangle that has stopped moving (the side panel slides in): no finite
// CSS transition or animation runs any more. Judged by the animations, not
// by samples of the position, which a slow machine can leave unchanged
// while something is still on its way. The rectangle must also begin inside
// the window: on a loaded machine the sliding panel has shown a button at x < 0
// with no transition listed as running.
const settledRect = (element) => waitFor(() => {
  const moving = document.getAnimations().some((animation) => animation.playState === "running" &&
    animation.effect && animation.effect.getComputedTiming().endTime !== Infinity);
  const rect = rectOf(element);
  const inside = rect.left >= 0 && rect.top >= 0 && rect.left < innerWidth && rect.top < innerHeight;
  return !moving && inside && rect.width > 0 && rect;
}, 5000);
'
# The start-up sequence has run: notebook, trail and first render.
PAGE_STARTED='
await waitFor(() => typeof data !== "undefined" && data && Array.isArray(path), 20000);
'

# Page-script steps that say where to click in the body and then wait until
# the click has given it the focus; focus_editor is the test's side of them.
EDITOR_FOCUS_STEPS='
const box = await settledRect(editor);
say("editor", Math.round(box.left + 30), Math.round(box.top + Math.min(box.height / 2, 20)));
say("ready", innerWidth, innerHeight);
await waitFor(() => document.activeElement === editor, 20000);
say("focused");
'

# Starts the host with the page script $2 under the name $1; its console
# goes to PAGE_LOG. The script runs once the page's start-up has shown the
# first page; $3, when given, runs before that, as soon as the page has
# loaded. A script that should keep the program open ends in a loop of
# sleeps: a promise that never settles is collected by the web view, which
# then ends the script as failed.
start_page() {  # name body [early]
  local script
  script=$(host_script "$1" "$PAGE_HELPERS${3:-}$PAGE_STARTED$2")
  "$HOST_RUN" --console "$script" >"$PAGE_LOG" 2>&1 &
  PAGE_PID=$!
}

# Long lines (the page logs the whole stored notebook) are cut short.
page_output_tail() {
  grep -av 'CONSOLE SECURITY\|Checking page\|Raw content' "$PAGE_LOG" | tail -15 | cut -c1-400
}

# Prints what the page script said under the name $1, with a backstop of $2
# seconds (default 20); fails when the program ends first or the time is up.
page_said() {  # name [seconds]
  local name=$1 limit line
  limit=$(backstop_seconds "${2:-20}")
  local deadline=$((SECONDS + limit))
  for (( ; ; )); do
    line=$(grep -a -m1 "CONSOLE LOG @@$name\( \|$\)" "$PAGE_LOG" 2>/dev/null) && {
      line=${line#*"@@$name"}
      echo "${line# }"
      return 0
    }
    if ! kill -0 "$PAGE_PID" 2>/dev/null; then
      fail "the program ended before the page said $name; its output ends with:
$(page_output_tail)"
    fi
    [ "$SECONDS" -lt "$deadline" ] || break
    sleep 0.1
  done
  fail "waited $limit s for the page to say $name; its output ends with:
$(page_output_tail)"
}

# Waits until the web view has put up its $1-th script dialog (alert,
# confirm or prompt; host-run --console logs each one as it is created), so
# that keys sent after this reach the dialog. Prints the dialog's kind.
page_dialog_shown() {  # [count] [seconds]
  local count=${1:-1} limit
  limit=$(backstop_seconds "${2:-20}")
  local deadline=$((SECONDS + limit)) lines
  for (( ; ; )); do
    lines=$(grep -a '^HOST-RUN script-dialog ' "$PAGE_LOG" 2>/dev/null | sed -n "${count}p")
    [ -n "$lines" ] && { echo "${lines#HOST-RUN script-dialog }"; return 0; }
    kill -0 "$PAGE_PID" 2>/dev/null || fail "the program ended before script dialog $count was shown"
    [ "$SECONDS" -lt "$deadline" ] || fail "waited $limit s for script dialog $count; the output ends with:
$(page_output_tail)"
    sleep 0.1
  done
}

# Once the page has said "ready": the window, raised and focused, and a
# check that the web view fills it, so page coordinates are window ones.
take_window() {
  local size
  size=$(page_said ready 60)
  wait_for_window 10
  WINDOW=$(printf '%d' "$(wmctrl -l | awk '/ Quorvane$/ {print $1; exit}')")
  local limit
  limit=$(backstop_seconds 10)
  timeout "$limit" xdotool windowactivate --sync "$WINDOW" >/dev/null 2>&1 ||
    timeout "$limit" xdotool windowfocus --sync "$WINDOW" || fail "waited $limit s for the window to take the focus"
  local geometry
  geometry=$(xwininfo -id "$WINDOW" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w " " h}')
  expect_eq "$size" "$geometry" "page size against the window's size (the web view must fill the window)"
}

# Real pointer input at page coordinates (CSS pixels at zoom 1).
click_at() {  # x y [clicks]
  # No --sync: it waits for a motion that never comes when the pointer is
  # already there. None is needed: the X server takes the move and the
  # clicks in order, so the clicks land where the pointer went.
  xdotool mousemove --window "$WINDOW" "$1" "$2"
  xdotool click --repeat "${3:-1}" --delay 60 1
}

# A real click at the point the page said under $1 (see page_said); the
# point stays in x and y, for clicking there again.
click_said() {  # name [seconds] [clicks]
  local said
  said=$(page_said "$1" "${2:-20}")
  read -r x y <<<"$said"
  click_at "$x" "$y" "${3:-1}"
}

# After a page script that ran EDITOR_FOCUS_STEPS: the window, a real click in
# the body, and the wait until the body has the focus, since keys typed
# before then would go nowhere.
focus_editor() {
  take_window
  click_said editor
  page_said focused 30 >/dev/null
}

# Waits for the program to end by itself or by a close within $1 seconds.
wait_for_page_exit() {  # seconds
  wait_for_exit "$PAGE_PID" "$1"
  PAGE_PID=
}

# A screenshot of a window (default: the whole screen), kept with the
# build's test artefacts.
screenshot() {  # file-name [window]
  mkdir -p "$ARTIFACTS_DIR"
  import -window "${2:-root}" "$ARTIFACTS_DIR/$1" || fail "could not take the screenshot $1"
  echo "screenshot: $ARTIFACTS_DIR/$1" >&2
}
