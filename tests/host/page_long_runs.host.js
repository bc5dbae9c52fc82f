// A page of one long word in the real engine: it is shown with breaks inside
// the word, the caret and deletion step over them one letter at a time, and
// what is stored is the text alone.
await waitFor(() => typeof data !== 'undefined' && data && Array.isArray(path), 20000);
const run = (length, from = 0) => Array.from({ length }, (_, i) => String.fromCharCode(97 + (from + i) % 26)).join('');
const body = '<div>' + run(70000) + '</div>';
data.pages.lw = { id: 'lw', title: 'Long word', content: body, updated: 1 };
await go('lw');

const breaks = editor.querySelectorAll('wbr');
assert(breaks.length > 0, 'the word is shown without breaks');
assert(editorContent() === body, 'the editor holds more than the stored word');

// The caret's place as a count of letters from the start of the body.
const caretAt = () => {
  const range = document.createRange();
  range.setStart(editor, 0);
  range.setEnd(getSelection().focusNode, getSelection().focusOffset);
  return range.toString().length;
};
const gap = breaks[0];
const before = gap.previousSibling.length;
editor.focus();
getSelection().collapse(gap.previousSibling, before - 2);
const steps = [];
for (let i = 0; i < 4; i++) {
  getSelection().modify('move', 'forward', 'character');
  steps.push(caretAt());
}
assertEqual(steps, [before - 1, before, before + 1, before + 2], 'caret steps over a break');

// Backspace just after the break takes the letter before it; forward delete
// from there, the letter after it.
getSelection().collapse(gap.nextSibling, 0);
document.execCommand('delete');
assertEqual(caretAt(), before - 1, 'caret after the backspace');
document.execCommand('forwardDelete');
const expected = '<div>' + run(before - 1) + run(70000 - before - 1, before + 1) + '</div>';
assert(data.pages.lw.content === expected, 'the edited word in memory is not the text alone');
await doSave();
const stored = JSON.parse(await __NATIVE__.invoke('get_store', { key: storeKey })).pages.lw.content;
assert(stored === expected, 'the stored word is not the text alone: ' + stored.length + ' against ' + expected.length);
return 'ok';
