# A new page from a double-clicked word, all with real input: typing a line
# into the body, a real double-click on one word (the web view selects it),
# a real click on the "New Page" popup. Afterwards the database holds the
# link word in the home page, the new page titled by the word, and the trail
# from home to it; the new-page tour follows.
set -e
source "$HOST_TESTS_DIR/page_lib.sh"
seed_store zephyrlume_onboarding_seen true
start_window_manager

start_page new_page "$EDITOR_FOCUS_STEPS"'
await waitFor(() => editor.textContent === "alpha beta gamma", 20000)
  .catch(() => { throw new Error("the body holds " + JSON.stringify(editor.textContent)); });
// Until the autosave has written the line and its status has faded, so the
// double-click lands on a page that holds still.
await waitFor(() => saveTimer === null && !autosaveStatus.classList.contains("visible"), 5000);
// The word on screen, as the text node lays it out now.
const text = editor.firstChild.nodeType === Node.TEXT_NODE ? editor.firstChild : editor.querySelector("*").firstChild;
const word = document.createRange();
word.setStart(text, text.data.indexOf("beta"));
word.setEnd(text, text.data.indexOf("beta") + 4);
say("word", centre(word.getBoundingClientRect()));
const popup = await waitFor(() => newPagePopup.style.display === "block" && newPagePopup, 10000);
say("selection", JSON.stringify(window.getSelection().toString()), JSON.stringify(selectedText));
say("popup", centre(await settledRect(popup)));
await waitFor(() => current !== "home", 10000);
say("created", current, JSON.stringify(path));
await waitFor(() => spotlightActive && onboardingMode === "newpage", 5000);
say("tour", spotlightText.textContent);
for (;;) await sleep(1000);'
focus_editor
xdotool type --delay 25 'alpha beta gamma'
# Longer than the page's own waits before it, so that a page that gave up
# is reported with its reason.
click_said word 60 2
selection=$(page_said selection 10)
expect_eq "$selection" '"beta" "beta"' "the selection after the double-click and the captured text"
click_said popup 10
said=$(page_said created 15)
read -r id trail <<<"$said"
case $id in p[0-9]*) ;; *) fail "the new page's id [$id] is not p followed by a time" ;; esac
expect_eq "$trail" "[\"home\",\"$id\"]" "the trail in the page"

notebook="(SELECT value FROM kv WHERE key = 'zephyrlume_data_v1')"
wait_for_db "SELECT value FROM kv WHERE key = 'zephyrlume_path';" "[\"home\",\"$id\"]" "the stored trail"
wait_for_db "SELECT json_extract($notebook, '\$.pages.$id.title');" beta "the new page's title"
expect_eq "$(db "SELECT group_concat(key) FROM json_each($notebook, '\$.pages');")" "home,$id" \
  "the pages in page order, the new one last"
expect_eq "$(db "SELECT json_extract($notebook, '\$.pages.$id.id') || '|' || json_extract($notebook, '\$.pages.$id.content');")" \
  "$id|" "the new page's id and empty body"
home=$(db "SELECT json_extract($notebook, '\$.pages.home.content');")
grep -aq 'CONSOLE LOG No selection range found' "$PAGE_LOG" &&
  fail "the click on the popup left the body without a selection, so the page was made without a link word; home holds: $home"
expect_contains "$home" "<span class=\"link-word pulse\" data-id=\"$id\" contenteditable=\"false\"" "the link word in home"
# Whatever style the link word's attributes carry, its text is the word and
# the words around it keep their blanks.
plain=$(printf '%s' "$home" | sed 's/<[^>]*>//g')
expect_eq "$plain" "alpha beta gamma" "the text of home around the link word"
expect_contains "$home" ">beta</span>" "the link word's text"
tour=$(page_said tour 10)
expect_contains "$tour" "New page created." "the new-page tour after the creation"
expect_eq "$(db 'PRAGMA integrity_check;')" ok "database integrity"
exit 0
