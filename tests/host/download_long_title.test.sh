# "Export as Markdown" of a page whose title has 300 characters lands in the
# download folder: the name is cut to the file system's 255 bytes, keeping
# ".md", and a second export lands beside it numbered. With the download
# folder blocked by a file, the export says so in a dialog on the window
# that names the file, and the page goes on answering.
set -e
source "$HOST_TESTS_DIR/page_lib.sh"
seed_store zephyrlume_onboarding_seen true
downloads=$HOME/Downloads
start_window_manager

start_page long_title '
data.pages.home.title = "A".repeat(300);
data.pages.home.content = "Body of the long page";
render();
await waitFor(() => saveTimer === null && autosaveStatus.textContent === "Saved", 5000);
say("hamburger", centre(rectOf(document.getElementById("hamburger"))));
say("ready", innerWidth, innerHeight);
await waitFor(() => slidePanel.classList.contains("open"), 20000);
const exportMd = document.getElementById("exportMd");
// The side panel scrolls; its last buttons lie below the window at first.
exportMd.scrollIntoView({ block: "center" });
say("export", centre(await settledRect(exportMd)));
for (;;) await sleep(1000);'
take_window
click_said hamburger
click_said export 10

name=$(printf 'A%.0s' $(seq 252)).md
numbered=$(printf 'A%.0s' $(seq 248))' (1).md'
wait_for_file() {  # path what
  for _ in $(seq 300); do [ -s "$1" ] && return 0; sleep 0.1; done
  fail "$2: no file $1; the download folder holds: $(ls -A "$downloads" 2>&1)"
}
wait_for_file "$downloads/$name" "the first export"
expect_eq "$(cat "$downloads/$name")" "# $(printf 'A%.0s' $(seq 300))

Body of the long page" "the exported Markdown"
click_at "$x" "$y"
wait_for_file "$downloads/$numbered" "the second export"
expect_eq "$(ls -A "$downloads" | wc -l)" 2 "files in the download folder"

# A file where the download folder should be: the next export is refused
# with a dialog naming the file.
rm -rf "$downloads"
printf 'not a folder' >"$downloads"
click_at "$x" "$y"
dialog=
for _ in $(seq 300); do
  dialog=$(xdotool search --name '^Download failed$' 2>/dev/null | head -1) && [ -n "$dialog" ] && break
  sleep 0.1
done
[ -n "$dialog" ] || fail "no dialog said that the export was not saved; windows: $(wmctrl -l)"
transient=$(xprop -id "$dialog" WM_TRANSIENT_FOR | awk '{print $NF}')
expect_eq "$(printf '%d' "$transient")" "$WINDOW" "the dialog's parent window"
expect_eq "$(cat "$downloads")" 'not a folder' "the file in the folder's place"
kill -0 "$PAGE_PID" || fail "the program ended after the failed export"
exit 0
