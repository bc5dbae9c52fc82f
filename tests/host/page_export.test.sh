# "Export JSON", clicked for real in the side panel, saves the notebook in
# memory into the user's download folder (XDG_DOWNLOAD_DIR of user-dirs.dirs,
# made when missing) as quorvane.json, byte for byte the compact JSON that
# the store holds; a second export after a change lands next to it as
# "quorvane (1).json" and leaves the first file as it was.
set -e
source "$HOST_TESTS_DIR/page_lib.sh"
seed_store zephyrlume_onboarding_seen true
mkdir -p "$XDG_CONFIG_HOME"
printf '# written by hand\nXDG_DOWNLOAD_DIR="$HOME/My Exports"\n' >"$XDG_CONFIG_HOME/user-dirs.dirs"
downloads="$HOME/My Exports"
start_window_manager

start_page export '
// Characters outside ASCII, markup and quotes travel as they are.
data.pages.home.content = "Grüße, <b>✓</b> \"quoted\" &amp; <span class=\"link-word pulse\" data-id=\"p1\" contenteditable=\"false\">next</span>";
data.pages.p1 = { id: "p1", title: "Next — ñ", content: "", updated: 1700000000000 };
render();
await waitFor(() => saveTimer === null && autosaveStatus.textContent === "Saved", 5000);
const exportButton = document.getElementById("exportBtn");
let exports = 0;
exportButton.addEventListener("click", () => { exports += 1; say("exported" + exports, JSON.stringify(data)); });
say("hamburger", centre(rectOf(document.getElementById("hamburger"))));
say("ready", innerWidth, innerHeight);
await waitFor(() => slidePanel.classList.contains("open"), 20000);
say("export", centre(await settledRect(exportButton)));
await waitFor(() => exports === 1, 20000);
data.pages.home.title = "Home, changed after the first export";
say("changed");
for (;;) await sleep(1000);'
take_window
click_said hamburger
click_said export 10
expected1=$(page_said exported1 10)
page_said changed 10 >/dev/null
wait_for_file "$downloads/quorvane.json"
click_at "$x" "$y"  # Export JSON again
expected2=$(page_said exported2 10)
wait_for_file "$downloads/quorvane (1).json"

# Byte for byte: $(cat) would hide a trailing line feed.
same_bytes() {  # file text what
  printf '%s' "$2" >"$TEST_HOME/expected"
  cmp -s "$1" "$TEST_HOME/expected" || fail "$3: the file holds [$(cat "$1")], expected [$2]"
}
same_bytes "$downloads/quorvane.json" "$expected1" "the first export against the notebook in memory"
expect_eq "$(db "SELECT value FROM kv WHERE key = 'zephyrlume_data_v1';")" "$expected1" \
  "the first export against the stored notebook"
same_bytes "$downloads/quorvane (1).json" "$expected2" "the second export against the changed notebook"
expect_contains "$expected2" '"title":"Home, changed after the first export"' "the change in the second export"
expect_contains "$(cat "$downloads/quorvane.json")" 'Grüße, <b>✓</b> \"quoted\"' "non-ASCII text written as itself"
expect_eq "$(ls -A "$downloads" | sort | tr '\n' '|')" "quorvane (1).json|quorvane.json|" "the files in the download folder"
[ -e "$HOME/Downloads" ] && fail "the export went to ~/Downloads, not to the folder of user-dirs.dirs"
exit 0
