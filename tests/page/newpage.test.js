'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const h = require('./harness');

let browser;
before(async () => { browser = await h.launch(); });
after(async () => { await browser.close(); });

const LONG40 = 'a'.repeat(36) + 'bcde';
const LONG41 = 'x'.repeat(30) + 'abcdefghijk';

// The page's clock is driven by the test, so neither the first render's
// autosave nor the popup's 3000 ms can happen while the test is busy.
async function open(content, options = {}) {
  const pages = { home: h.record('home', 'Home', content) };
  const native = h.createNativeDouble({ [h.STORE_KEY]: h.notebook(pages), [h.PATH_KEY]: '["home"]', ...h.TOURS_SEEN });
  const s = await h.openPage(browser, { native, clock: true, ...options });
  // Past the first render's autosave, and every call it made answered.
  await s.page.clock.runFor(1000);
  await h.bridgeDrained(s.page);
  native.clearCalls();
  return { ...s, native };
}

function popupShown(page) {
  return page.evaluate(() => document.getElementById('newPagePopup').style.display === 'block');
}

async function dblclickWord(page, word) {
  const box = await h.wordBox(page, '#editor', word);
  assert.ok(box, 'word on the page: ' + word);
  await page.mouse.dblclick(box.x, box.y);
  return box;
}

async function createdPage(page) {
  return h.waitFor(page, () => !creatingLink && current !== 'home' && current, undefined, { what: 'page creation' });
}

test('a double-clicked word becomes a link word to a new page, which is shown with the trail "Home / word"', async () => {
  const s = await open('red apple pie');
  try {
    const { page, native } = s;
    let tours = 0;
    await page.exposeFunction('countTour', () => { tours += 1; });
    await page.evaluate(() => { window.triggerNewPageTour = () => window.countTour(); });
    const box = await dblclickWord(page, 'apple');
    assert.equal(await popupShown(page), true);
    const where = await page.evaluate(() => {
      const p = document.getElementById('newPagePopup');
      return { left: parseFloat(p.style.left), top: parseFloat(p.style.top) };
    });
    assert.ok(Math.abs(where.left - box.right) < 1.5 && Math.abs(where.top - box.top) < 1.5, JSON.stringify([where, box]));
    assert.equal(await page.evaluate(() => selectedText), 'apple');

    const now = await page.evaluate(() => Date.now());
    await page.click('#newPagePopup');
    const id = await createdPage(page);
    assert.equal(id, 'p' + now, 'the id is p and the time of the creation');

    const state = await h.pageState(page);
    assert.deepEqual(state.path, ['home', id]);
    assert.equal(state.crumbsText, 'Home / apple');
    assert.equal(state.title, 'apple');
    assert.equal(state.popupShown, false);
    assert.equal(tours, 1);
    const home = state.data.pages.home.content;
    assert.equal(home, `red <span class="link-word pulse" data-id="${id}" contenteditable="false">apple</span> pie`);
    assert.deepEqual(Object.keys(state.data.pages), ['home', id], 'new page last in page order');

    // The save before going and the save of go itself both reach the store, then the trail.
    const writes = native.writes();
    assert.deepEqual(writes.map(w => w.key), [h.STORE_KEY, h.STORE_KEY, h.PATH_KEY]);
    for (const w of writes.slice(0, 2)) {
      const nb = JSON.parse(w.value);
      assert.ok(nb.pages.home.content.includes(`data-id="${id}"`));
      assert.equal(nb.pages[id].title, 'apple');
    }
    assert.equal(native.store.get(h.PATH_KEY), JSON.stringify(['home', id]));

    // Back home the link word leads to the new page.
    await page.click('#crumbs .crumb[data-index="0"]');
    await page.click('#editor .link-word');
    await h.waitFor(page, i => current === i, id);
  } finally {
    await s.close();
  }
});

test('only one trailing blank of the selection is put back, leading white space goes', async () => {
  const cases = [
    { name: 'word and its blank', text: 'red apple pie', extend: 1, expect: (id) => `red <span class="link-word pulse" data-id="${id}" contenteditable="false">apple</span> pie` },
    { name: 'word and two blanks', text: 'red apple&nbsp; pie', extend: 2, expect: (id) => `red <span class="link-word pulse" data-id="${id}" contenteditable="false">apple</span> pie` },
    { name: 'word and a no-break space', text: 'red apple&nbsp;pie', extend: 1, expect: (id) => `red <span class="link-word pulse" data-id="${id}" contenteditable="false">apple</span>pie` },
  ];
  for (const c of cases) {
    const s = await open(c.text);
    try {
      const { page } = s;
      await dblclickWord(page, 'apple');
      for (let i = 0; i < c.extend; i++) await page.keyboard.press('Shift+ArrowRight');
      await page.click('#newPagePopup');
      await createdPage(page);
      const state = await h.pageState(page);
      const id = state.current;
      assert.equal(state.data.pages[id].title, 'apple');
      assert.equal(state.data.pages.home.content, c.expect(id), c.name);
    } finally {
      await s.close();
    }
  }

  // A selection that begins with a blank loses it; the caret lands after the following node.
  const s = await open('red apple pie');
  try {
    const { page } = s;
    await dblclickWord(page, 'apple');
    const caret = await page.evaluate(() => {
      const text = document.getElementById('editor').firstChild;
      const range = document.createRange();
      range.setStart(text, 3);
      range.setEnd(text, 9);
      getSelection().removeAllRanges();
      getSelection().addRange(range);
      window.caretSeen = null;
      const original = window.go;
      window.go = id => {
        const sel = getSelection();
        const link = document.querySelector('#editor .link-word');
        window.caretSeen = {
          collapsed: sel.isCollapsed,
          afterNext: sel.anchorNode === link.parentNode && sel.anchorOffset === Array.from(link.parentNode.childNodes).indexOf(link.nextSibling) + 1,
        };
        return original(id);
      };
      return true;
    });
    assert.ok(caret);
    await page.click('#newPagePopup');
    await createdPage(page);
    const state = await h.pageState(page);
    assert.equal(state.data.pages.home.content,
      `red<span class="link-word pulse" data-id="${state.current}" contenteditable="false">apple</span> pie`);
    assert.deepEqual(await page.evaluate(() => window.caretSeen), { collapsed: true, afterNext: true });
  } finally {
    await s.close();
  }
});

test('40 code units become the title at once, 41 ask with the first 40 offered', async () => {
  const cases = [
    { word: LONG40, answer: null, prompt: null, title: LONG40 },
    { word: LONG41, answer: '  Typed title  ', prompt: LONG41.slice(0, 40), title: '  Typed title  ' },
    { word: LONG41, answer: 'accept default', prompt: LONG41.slice(0, 40), title: LONG41.slice(0, 40) },
  ];
  for (const c of cases) {
    const s = await open(`one ${c.word} two`);
    try {
      const { page } = s;
      const dialogs = [];
      page.on('dialog', dialog => {
        dialogs.push({ type: dialog.type(), message: dialog.message(), value: dialog.defaultValue() });
        dialog.accept(c.answer === 'accept default' ? dialog.defaultValue() : c.answer);
      });
      await dblclickWord(page, c.word);
      await page.click('#newPagePopup');
      await createdPage(page);
      const state = await h.pageState(page);
      assert.equal(state.data.pages[state.current].title, c.title);
      if (c.prompt === null) {
        assert.deepEqual(dialogs, []);
      } else {
        assert.deepEqual(dialogs, [{ type: 'prompt', message: 'Page title:', value: c.prompt }]);
      }
      // The link text is the selection itself, whatever the title.
      assert.ok(state.data.pages.home.content.includes(`contenteditable="false">${c.word}</span>`));
    } finally {
      await s.close();
    }
  }
});

test('a cancelled or emptied prompt makes nothing and leaves the popup', async () => {
  for (const answer of [null, '']) {
    const s = await open(`one ${LONG41} two`);
    try {
      const { page, native } = s;
      page.on('dialog', dialog => (answer === null ? dialog.dismiss() : dialog.accept(answer)));
      await dblclickWord(page, LONG41);
      await page.click('#newPagePopup');
      await h.waitFor(page, () => !creatingLink);
      const state = await h.pageState(page);
      assert.deepEqual(Object.keys(state.data.pages), ['home']);
      assert.equal(state.data.pages.home.content, `one ${LONG41} two`);
      assert.equal(state.current, 'home');
      assert.equal(state.popupShown, true);
      await h.bridgeDrained(page);
      assert.equal(native.writes().length, 0);
    } finally {
      await s.close();
    }
  }
});

test('a selection that left the body makes an orphan page without a link, and nothing is saved yet', async () => {
  const s = await open('red apple pie');
  try {
    const { page, native } = s;
    await dblclickWord(page, 'apple');
    await page.evaluate(() => {
      const range = document.createRange();
      range.selectNodeContents(document.getElementById('pageTitle'));
      getSelection().removeAllRanges();
      getSelection().addRange(range);
    });
    await page.click('#newPagePopup');
    await h.waitFor(page, () => !creatingLink);
    const state = await h.pageState(page);
    const ids = Object.keys(state.data.pages);
    assert.equal(ids.length, 2);
    const orphan = state.data.pages[ids[1]];
    assert.equal(orphan.title, 'apple');
    assert.equal(orphan.content, '');
    assert.equal(state.data.pages.home.content, 'red apple pie');
    assert.equal(state.current, 'home');
    assert.deepEqual(state.path, ['home']);
    assert.equal(state.popupShown, true);
    await h.bridgeDrained(page);
    assert.equal(native.writes().length, 0);
    assert.ok(s.consoleLines.some(l => l.text === 'Selection not in editor, aborting link creation'));
  } finally {
    await s.close();
  }
});

test('creation logs its steps to the console', async () => {
  const s = await open('red apple pie');
  try {
    await dblclickWord(s.page, 'apple');
    await s.page.click('#newPagePopup');
    await createdPage(s.page);
    const lines = s.consoleLines.map(l => l.text);
    for (const label of ['Creating page from selection: apple', 'Link being created on page: home', 'Current page before creating link:',
      'Selection details:', 'Creating link span...', 'Updated content with link:', 'Source page data after update:']) {
      assert.ok(lines.some(l => l.startsWith(label)), label);
    }
  } finally {
    await s.close();
  }
});

test('a double tap selects the word under the finger and shows the popup; taps 300 ms apart do not', async () => {
  // The taps are kept far apart in real time so that the browser's own
  // double-tap gesture stays out of it; the page's clock sets the gap it sees.
  const cases = [{ gap: 299, popup: true }, { gap: 300, popup: false }, { gap: 1, popup: true }];
  for (const c of cases) {
    const s = await open('red apple pie', { hasTouch: true, clock: true });
    try {
      const { page } = s;
      const box = await h.wordBox(page, '#editor', 'apple');
      await page.touchscreen.tap(box.x, box.y);
      await h.sleep(600);
      await page.clock.runFor(c.gap);
      await page.touchscreen.tap(box.x, box.y);
      await h.bridgeDrained(page);
      const state = await page.evaluate(() => ({
        shown: document.getElementById('newPagePopup').style.display === 'block',
        selected: getSelection().toString(),
        selectedText,
      }));
      assert.equal(state.shown, c.popup, `gap ${c.gap}`);
      if (c.popup) assert.equal(state.selectedText, 'apple');
      // The selection block on the touched element is lifted 100 ms later.
      await page.clock.runFor(100);
      assert.equal(await page.evaluate(() => document.getElementById('editor').style.userSelect), '');
    } finally {
      await s.close();
    }
  }
});

test('double taps outside the body and drag selections show no popup', async () => {
  const s = await open('red apple pie', { hasTouch: true });
  try {
    const { page } = s;
    const title = await h.wordBox(page, '#pageTitle', 'Home');
    await page.mouse.dblclick(title.x, title.y);
    assert.equal(await popupShown(page), false, 'double-click in the title');
    // Two taps 100 ms apart on the page's clock: a double tap by its rule.
    await page.touchscreen.tap(title.x, title.y);
    await page.clock.runFor(100);
    await page.touchscreen.tap(title.x, title.y);
    assert.equal(await popupShown(page), false, 'double tap in the title');
    const red = await h.wordBox(page, '#editor', 'red');
    const pie = await h.wordBox(page, '#editor', 'pie');
    await page.mouse.move(red.left + 1, red.y);
    await page.mouse.down();
    await page.mouse.move(pie.right - 1, pie.y, { steps: 5 });
    await page.mouse.up();
    assert.ok((await page.evaluate(() => getSelection().toString())).length > 5);
    assert.equal(await popupShown(page), false, 'drag selection');
  } finally {
    await s.close();
  }
});

test('the popup hides by its timer, a click elsewhere and a scroll', async () => {
  // The bold word stands clear of the popup, which appears beside "red".
  const s = await open('red and several more words <b>apple</b> pie' + '<div>line</div>'.repeat(60), { clock: true });
  try {
    const { page } = s;
    // Timer: 3000 ms after the latest show.
    await dblclickWord(page, 'pie');
    await page.clock.runFor(2000);
    await dblclickWord(page, 'red');
    await page.clock.runFor(2999);
    assert.equal(await popupShown(page), true, 'restarted by the second show');
    await page.clock.runFor(1);
    assert.equal(await popupShown(page), false, 'timer');

    // Clicks: on the body element itself and on the popup keep it; elsewhere hide it.
    const red = await dblclickWord(page, 'red');
    const editorBox = await page.locator('#editor').boundingBox();
    await page.mouse.click(editorBox.x + editorBox.width - 20, red.y);
    assert.equal(await page.evaluate(([x, y]) => document.elementFromPoint(x, y).id, [editorBox.x + editorBox.width - 20, red.y]), 'editor');
    assert.equal(await popupShown(page), true, 'click on the body element itself');
    const bold = await h.wordBox(page, '#editor b', 'apple');
    assert.equal(await page.evaluate(([x, y]) => document.elementFromPoint(x, y).nodeName, [bold.x, bold.y]), 'B');
    await page.mouse.click(bold.x, bold.y);
    assert.equal(await popupShown(page), false, 'click on an element inside the body');
    await dblclickWord(page, 'red');
    await page.click('#pageTitle');
    assert.equal(await popupShown(page), false, 'click on the title');

    // Scroll of the document.
    await dblclickWord(page, 'red');
    await page.mouse.wheel(0, 300);
    await h.waitFor(page, () => document.getElementById('newPagePopup').style.display === 'none', undefined, { what: 'scroll hide' });
  } finally {
    await s.close();
  }
});

test('two creations in one millisecond do not overwrite each other', async () => {
  const s = await open('red apple pie');
  try {
    const ids = await s.page.evaluate(() => {
      const realNow = Date.now;
      Date.now = () => 1234;
      try {
        const first = newPageId();
        data.pages[first] = { id: first, title: 'x', content: '', updated: 1 };
        return [first, newPageId()];
      } finally {
        Date.now = realNow;
      }
    });
    assert.deepEqual(ids, ['p1234', 'p1235']);
  } finally {
    await s.close();
  }
});
