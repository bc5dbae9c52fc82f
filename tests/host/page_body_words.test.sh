# Bodies holding forms, controls and elements that never show as text, in
# the real engine: the editor shows the words the controls held, search and
# the Markdown export read the same words, and after one real key the store
# holds them with the key's letter. The table is shared with the page test.
set -e
source "$HOST_TESTS_DIR/page_lib.sh"
seed_store zephyrlume_onboarding_seen true zephyrlume_newpage_tour_seen true
start_window_manager

start_page body_words '
const rows = '"$(cat "$HOST_TESTS_DIR/body_words.json")"';
const storedHome = async () => JSON.parse(await __NATIVE__.invoke("get_store", { key: storeKey })).pages.home.content;
const controls = "form,fieldset,button,select,optgroup,option,output,object,textarea,"
  + "script,style,noscript,template,iframe,embed,datalist,input,keygen";
'"$EDITOR_FOCUS_STEPS"'
for (let i = 0; i < rows.length; i++) {
  const { body, words } = rows[i];
  data.pages.home.content = body;
  await doSave();
  render();
  await waitFor(() => saveTimer === null, 20000);
  const shown = { text: editor.textContent, strip: strip(body), controls: editor.querySelectorAll(controls).length };
  // The caret at the end of the body, where the key goes.
  getSelection().selectAllChildren(editor);
  getSelection().collapseToEnd();
  say("row" + i);
  const stored = await waitFor(async () => {
    const content = await storedHome();
    return content !== body && saveTimer === null && content;
  }, 20000);
  const kept = strip(stored);
  say("done" + i, JSON.stringify({
    shown: shown.text === words && shown.strip === words && shown.controls === 0,
    kept: kept.replace("Z", "") === words && kept.length === words.length + 1,
    asShown: stored === editorContent(),
    detail: { words, shown, stored },
  }));
}
for (;;) await sleep(1000);'
focus_editor

count=$(grep -c '"body"' "$HOST_TESTS_DIR/body_words.json")
for ((i = 0; i < count; i++)); do
  page_said "row$i" 30 >/dev/null
  xdotool key Z
  done=$(page_said "done$i" 30)
  expect_contains "$done" '"shown":true,' "row $i: the words shown and searched"
  expect_contains "$done" '"kept":true,' "row $i: the words stored after one key"
  expect_contains "$done" '"asShown":true,' "row $i: the store holds what the editor shows"
done
exit 0
