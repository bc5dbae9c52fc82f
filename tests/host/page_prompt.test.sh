# A double-clicked word longer than 40 characters asks for the new page's
# title in the web view's own prompt dialog, offering the first 40; in the
# real host, answered with the real keyboard: Escape makes nothing, a typed
# title makes the page under that title while the link word keeps the whole
# word.
set -e
source "$HOST_TESTS_DIR/page_lib.sh"
seed_store zephyrlume_onboarding_seen true zephyrlume_newpage_tour_seen true
start_window_manager

word=pneumonoultramicroscopicsilicovolcanoconiosis  # 45 letters
start_page prompt '
// Tells the test when the dialog is up and what it answered; the page
// script itself is held while the dialog is open.
const ask = window.prompt;
let answers = 0;
window.prompt = (...args) => {
  say("prompt", JSON.stringify(args));
  const answer = ask.apply(window, args);
  answers += 1;
  say("answer", JSON.stringify(answer));
  return answer;
};
'"$EDITOR_FOCUS_STEPS"'
await waitFor(() => editor.textContent === "'$word' is long", 20000)
  .catch(() => { throw new Error("the body holds " + JSON.stringify(editor.textContent)); });
await waitFor(() => saveTimer === null && !autosaveStatus.classList.contains("visible"), 5000);
const text = editor.firstChild;
const range = document.createRange();
range.setStart(text, 0);
range.setEnd(text, "'$word'".length);
say("word", centre(range.getBoundingClientRect()));
for (const [round, name] of ["cancel", "answer"].entries()) {
  await waitFor(() => newPagePopup.style.display === "block", 10000);
  say("popup-" + name, centre(await settledRect(newPagePopup)));
  await waitFor(() => answers === round + 1, 30000);
  await waitFor(() => !creatingLink, 10000);
  say("after-" + name, Object.keys(data.pages).length, current, JSON.stringify(data.pages[current].title));
}
for (;;) await sleep(1000);'
focus_editor
xdotool type --delay 15 "$word is long"
# Longer than the page's own waits before it, so that a page that gave up
# is reported with its reason.
said=$(page_said word 60)
read -r wx wy <<<"$said"

click_at "$wx" "$wy" 2
click_said popup-cancel 10
said=$(page_said prompt 10)
expect_eq "$said" "[\"Page title:\",\"${word:0:40}\"]" "the prompt's message and offered title"
page_dialog_shown 1 >/dev/null
xdotool key Escape
said=$(page_said after-cancel 10)
expect_eq "$said" '1 home "Home"' "pages, current page and its title after Escape"
expect_eq "$(grep -a -m1 'CONSOLE LOG @@answer' "$PAGE_LOG" | sed 's/.*@@answer //')" null "the prompt's answer to Escape"

# The popup's timer ran out while the dialog held the page; show it again.
click_at "$wx" "$wy" 2
click_said popup-answer 10
page_dialog_shown 2 >/dev/null
xdotool key ctrl+a
xdotool type --delay 15 'Lung disease'
xdotool key Return
said=$(page_said after-answer 15)
read -r count id title <<<"$said"
expect_eq "$count $title" '2 "Lung disease"' "pages and the new page's title after the answer"

notebook="(SELECT value FROM kv WHERE key = 'zephyrlume_data_v1')"
wait_for_db "SELECT json_extract($notebook, '\$.pages.$id.title');" 'Lung disease' "the new page's title in the database"
home=$(db "SELECT json_extract($notebook, '\$.pages.home.content');")
expect_contains "$home" "data-id=\"$id\"" "the link word in home"
expect_contains "$home" ">$word</span> is long" "the link word's text, the whole word"
exit 0
