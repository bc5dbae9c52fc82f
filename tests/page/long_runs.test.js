'use strict';
// A body with a very long run of text without spaces is shown with breaks
// inside the run, so the engine can lay it out in pieces; the breaks are never
// stored, whether the body is only shown or edited.
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const h = require('./harness');
const v = require('./views-helpers');

let browser;
before(async () => { browser = await h.launch(); });
after(async () => { await browser.close(); });

const run = (length, from = 0) => Array.from({ length }, (_, i) => String.fromCharCode(97 + (from + i) % 26)).join('');

// Each body, whether its run gets breaks, and what typing "xy" at the end of
// the body stores.
const BODIES = [
  { name: 'one long word', body: `<div>${run(10000)}</div>`, breaks: true, typed: `<div>${run(10000)}xy</div>` },
  { name: 'a word over the parser\'s text nodes', body: `<div>${run(70000)}</div>`, breaks: true,
    typed: `<div>${run(70000)}xy</div>` },
  { name: 'text without markup', body: run(5000), breaks: true, typed: `${run(5000)}xy` },
  { name: 'a long run among words and markup', body: `<p>before ${run(9000)} <b>bold</b> after</p>`, breaks: true,
    typed: `<p>before ${run(9000)} <b>bold</b> afterxy</p>` },
  { name: 'a run just at the limit', body: `<div>${run(4096)} and words</div>`, breaks: false,
    typed: `<div>${run(4096)} and wordsxy</div>` },
  { name: 'many words', body: `<div>${(run(7) + ' ').repeat(3000)}end</div>`, breaks: false,
    typed: `<div>${(run(7) + ' ').repeat(3000)}endxy</div>` },
];

async function open(body) {
  const pages = { home: h.record('home', 'Home', body, 1), other: h.record('other', 'Other', 'other body', 2) };
  const native = h.createNativeDouble({ [h.STORE_KEY]: h.notebook(pages), [h.PATH_KEY]: '["home"]', ...h.TOURS_SEEN });
  const s = await h.openPage(browser, { native, clock: true });
  return { ...s, native };
}

const stored = (s) => JSON.parse(s.native.store.get(h.STORE_KEY)).pages.home.content;

// Bodies run to thousands of characters: a mismatch names where it starts.
function sameText(actual, expected, what) {
  if (actual === expected) return;
  let at = 0;
  while (at < actual.length && actual[at] === expected[at]) at += 1;
  assert.fail(`${what}: differs at ${at} of ${expected.length} (got ${actual.length}): `
    + `${JSON.stringify(actual.slice(Math.max(0, at - 20), at + 40))} against `
    + `${JSON.stringify(expected.slice(Math.max(0, at - 20), at + 40))}`);
}

async function saved(s) {
  await s.page.evaluate(() => scheduleSave());
  await h.runTimers(s.page, 1000);
  await h.bridgeDrained(s.page);
}

test('long runs are shown with breaks that are never stored', async () => {
  for (const row of BODIES) {
    const s = await open(row.body);
    try {
      const { page } = s;
      const shown = await page.evaluate(() => ({
        breaks: editor.querySelectorAll('wbr').length,
        text: editor.textContent,
        content: editorContent(),
      }));
      assert.equal(shown.breaks > 0, row.breaks, `${row.name}: breaks shown`);
      sameText(shown.content, row.body, `${row.name}: what the editor holds`);
      await saved(s);
      sameText(stored(s), row.body, `${row.name}: stored after showing`);

      await page.click('#editor');
      await page.keyboard.press('Control+End');
      await page.keyboard.type('xy');
      await h.waitFor(page, () => editor.textContent.endsWith('xy'), null, { what: 'the typed keys' });
      await saved(s);
      sameText(stored(s), row.typed, `${row.name}: stored after typing`);
      assert.deepEqual(s.pageErrors.map(String), [], row.name);
    } finally {
      await s.close();
    }
  }
});

test('editing at a break and linking across one store only the text', async () => {
  const body = `<div>${run(10000)}</div>`;
  const s = await open(body);
  try {
    const { page } = s;
    // Backspace just after the first break takes the letter before it.
    const before = await page.evaluate(() => {
      const gap = editor.querySelector('wbr');
      editor.focus();
      getSelection().collapse(gap.nextSibling, 0);
      return gap.previousSibling.length;
    });
    await page.keyboard.press('Backspace');
    await saved(s);
    sameText(stored(s), `<div>${run(before - 1)}${run(10000 - before, before)}</div>`, 'after a backspace at a break');

    // A new page made from a selection over a break: the link word holds
    // the letters only.
    await page.evaluate(() => {
      const gap = editor.querySelectorAll('wbr')[1];
      const range = document.createRange();
      range.setStart(gap.previousSibling, gap.previousSibling.length - 3);
      range.setEnd(gap.nextSibling, 3);
      getSelection().removeAllRanges();
      getSelection().addRange(range);
      selectedText = getSelection().toString();
      return createPageFromSelection();
    });
    await h.bridgeDrained(page);
    const content = stored(s);
    assert.ok(!content.includes('<wbr'), 'no break stored');
    const link = content.match(/<span class="link-word[^>]*>([^<]*)<\/span>/);
    assert.ok(link, 'the link word is stored');
    assert.equal(link[1].length, 6);
  } finally {
    await s.close();
  }
});

async function download(page, selector) {
  const [file] = await Promise.all([page.waitForEvent('download'), page.click(selector)]);
  return fs.readFileSync(await file.path(), 'utf8');
}

test('breaks copied from a long run into another page are stored in no page nor export', async () => {
  const s = await open(`<div>${run(10000)}</div>`);
  try {
    const { page } = s;
    const copied = await page.evaluate(() => {
      const gap = editor.querySelector('wbr');
      const range = document.createRange();
      range.setStart(gap.previousSibling, gap.previousSibling.length - 3);
      range.setEnd(gap.nextSibling, 3);
      editor.focus();
      getSelection().removeAllRanges();
      getSelection().addRange(range);
      return range.toString();
    });
    await page.keyboard.press('Control+C');
    await page.evaluate(() => go('other'));
    await h.waitFor(page, () => current === 'other' && editor.textContent === 'other body', null, { what: 'the other page' });
    await page.click('#editor');
    await page.keyboard.press('Control+End');
    await page.keyboard.press('Control+V');
    await h.waitFor(page, (text) => editor.textContent.endsWith(text), copied, { what: 'the pasted letters' });
    assert.ok(await page.evaluate(() => editor.querySelector('wbr.soft-break') !== null),
      'the paste brought the shown break along');
    await saved(s);
    const other = JSON.parse(s.native.store.get(h.STORE_KEY)).pages.other.content;
    assert.ok(!other.includes('wbr'), `stored: ${other}`);
    assert.equal(await page.evaluate((html) => strip(html), other), `other body${copied}`);
    await v.openPanel(page);
    const exported = await download(page, '#exportBtn');
    assert.ok(!exported.includes('soft-break'), 'no break in the JSON export');
    assert.equal(JSON.parse(exported).pages.other.content, other);
  } finally {
    await s.close();
  }
});

// What an editing command puts into a short body, or what a body holds
// besides shown breaks, and what is stored after it.
const INSERTED = [
  { name: 'a copied break', body: 'short', html: 'x<wbr class="soft-break">y', stored: 'shortxy' },
  { name: 'a copied break with more attributes', body: 'short', html: 'x<wbr title="t" class="soft-break">y',
    stored: 'shortxy' },
  { name: 'a copied caret line inside the body', body: 'short', html: 'x<br class="caret-line">y',
    stored: 'shortx<br>y' },
  { name: 'a break spelt out in a comment beside shown breaks',
    body: `<div>${run(10000)}</div><!--<wbr class="soft-break">-->`, html: 'z',
    stored: `<div>${run(10000)}z</div><!--<wbr class="soft-break">-->` },
];

test('shown-only elements leave every body the page stores, whatever put them there', async () => {
  for (const row of INSERTED) {
    const s = await open(row.body);
    try {
      const { page } = s;
      await page.evaluate((html) => {
        const text = editor.querySelector('div') ? editor.querySelector('div').lastChild : editor.lastChild;
        editor.focus();
        getSelection().collapse(text, text.length);
        document.execCommand('insertHTML', false, html);
      }, row.html);
      await saved(s);
      sameText(stored(s), row.stored, row.name);
    } finally {
      await s.close();
    }
  }
});

// Runs of characters made of several code units, each after a letter or
// two so that a cut every so many code units falls inside them.
const CHARACTERS = [
  { name: 'emoji', run: 'a' + '\u{1F600}'.repeat(3000) },
  { name: 'joined emoji', run: 'a' + '\u{1F468}\u200D\u{1F469}\u200D\u{1F467}'.repeat(1000) },
  { name: 'flags', run: 'ab' + '\u{1F1EB}\u{1F1F7}\u{1F1E9}\u{1F1EA}'.repeat(1000) },
  { name: 'combining marks', run: 'a' + 'e\u0301\u0323'.repeat(3000) },
  { name: 'letters and emoji over the parser\'s text nodes', run: ('abc\u{1F44D}\u{1F3FD}').repeat(15000) },
  { name: 'one character of thousands of code units', run: 'a' + '\u0301'.repeat(6000), noBreaks: true },
];

test('breaks in long runs fall only between whole characters', async () => {
  for (const row of CHARACTERS) {
    const body = `<div>${row.run}</div>`;
    const s = await open(body);
    try {
      const { page } = s;
      const shown = await page.evaluate(() => {
        const div = editor.querySelector('div');
        const cuts = [];
        let at = 0;
        for (const node of div.childNodes) {
          if (node.nodeType === Node.TEXT_NODE) at += node.length;
          else cuts.push(at);
        }
        const text = div.textContent;
        const boundaries = new Set();
        for (const piece of new Intl.Segmenter(undefined, { granularity: 'grapheme' }).segment(text)) {
          boundaries.add(piece.index);
        }
        return { cuts: cuts.length, off: cuts.filter(cut => !boundaries.has(cut)), content: editorContent() };
      });
      assert.equal(shown.cuts > 0, !row.noBreaks, `${row.name}: breaks shown`);
      assert.deepEqual(shown.off, [], `${row.name}: breaks inside a character`);
      sameText(shown.content, body, `${row.name}: what the editor holds`);
      await saved(s);
      sameText(stored(s), body, `${row.name}: stored after showing`);
    } finally {
      await s.close();
    }
  }
});
