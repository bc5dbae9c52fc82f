'use strict';
// An import that lands while a navigation or a page creation waits for the
// store: the step that began on the old notebook must not show, stamp or
// write anything of it once it wakes up.
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const h = require('./harness');

let browser;
before(async () => { browser = await h.launch(); });
after(async () => { await browser.close(); });

const OLD_PAGES = {
  home: h.record('home', 'Home', 'red apple pie', 1),
  a: h.record('a', 'Alpha', 'alpha body', 2),
};

const IMPORTS = [
  { name: 'a notebook without the target page', pages: { home: h.record('home', 'Imported', 'imported home', 5) } },
  {
    name: 'a notebook with a different page under the same id',
    pages: { home: h.record('home', 'Imported', 'imported home', 5), a: h.record('a', 'Other', 'other alpha', 6) },
  },
];

// Which of the step's store calls is held while the import lands. `before`
// counts the matching calls let through first.
const WAITS = [
  { step: 'go', name: "go's save before leaving", key: h.STORE_KEY, before: 0 },
  { step: 'go', name: "go's trail write", key: h.PATH_KEY, before: 0 },
  { step: 'create', name: "the creation's save", key: h.STORE_KEY, before: 0 },
  { step: 'create', name: "the save of the creation's go", key: h.STORE_KEY, before: 1 },
  { step: 'create', name: "the trail write of the creation's go", key: h.PATH_KEY, before: 0 },
];

async function open() {
  // The new-page tour is not marked as seen: a creation that went on would start it.
  const native = h.createNativeDouble({
    [h.STORE_KEY]: h.notebook(OLD_PAGES), [h.PATH_KEY]: '["home"]', [h.ONBOARDING_KEY]: 'true',
  });
  const s = await h.openPage(browser, { native, clock: true });
  await s.page.clock.runFor(1000);
  await h.waitFor(s.page, () => true);
  native.clearCalls();
  return { ...s, native };
}

function startStep(page, step) {
  if (step === 'go') return page.evaluate(() => { window.pendingStep = go('a'); });
  return (async () => {
    const box = await h.wordBox(page, '#editor', 'apple');
    await page.mouse.dblclick(box.x, box.y);
    await h.waitFor(page, () => document.getElementById('newPagePopup').style.display === 'block', undefined,
      { timeout: 20000, what: 'the new-page popup' });
    await page.click('#newPagePopup');
    await page.evaluate(() => { window.pendingStep = Promise.resolve(); });
  })();
}

test('an import during a wait of go or of a page creation leaves the imported notebook shown and whole', async () => {
  for (const imported of IMPORTS) {
    for (const wait of WAITS) {
      const label = `${wait.name}, ${imported.name}`;
      const s = await open();
      try {
        const { page, native } = s;
        for (let i = 0; i < wait.before; i++) native.rules.push({ name: 'set_store', key: wait.key, times: 1 });
        const release = native.hold('set_store', wait.key);
        const heldCall = wait.before + 1;
        await startStep(page, wait.step);
        await h.waitFor(page, () => true);
        for (const deadline = Date.now() + 10000; native.writes(wait.key).length < heldCall;) {
          if (Date.now() > deadline) throw new Error(`${label}: the held write never came`);
          await h.sleep(15);
        }

        const importStart = native.calls.length;
        const importedText = h.notebook(imported.pages);
        await page.setInputFiles('#fileInput', { name: 'other.json', mimeType: 'application/json', buffer: Buffer.from(importedText) });
        await h.waitFor(page, () => data.pages.home.title === 'Imported', undefined, { timeout: 20000, what: `${label}: the import` });
        release();
        await page.evaluate(() => window.pendingStep);
        await h.waitFor(page, () => !creatingLink, undefined, { timeout: 20000, what: `${label}: the step to end` });
        // A round trip through the store after the step: every answer before it has arrived.
        await page.evaluate(() => __NATIVE__.invoke('get_store', { key: 'marker' }));

        let state = await h.pageState(page);
        assert.deepEqual(s.pageErrors.map(String), [], label);
        assert.equal(state.current, 'home', label);
        assert.deepEqual(state.path, ['home'], label);
        assert.deepEqual(state.crumbs, ['Imported'], label);
        assert.equal(state.title, 'Imported', label);
        assert.equal(state.editorHtml, 'imported home', label);
        assert.deepEqual(Object.keys(state.data.pages), Object.keys(imported.pages), `${label}: no page of the old notebook`);
        const laterTrails = native.writes(h.PATH_KEY).filter(w => native.calls.indexOf(w) >= importStart);
        assert.deepEqual(laterTrails.map(w => w.value), ['["home"]'], `${label}: the import's trail and no other after it`);
        assert.equal(native.store.get(h.PATH_KEY), '["home"]', label);

        // The import's autosave writes the imported notebook; no tour comes up.
        await page.clock.runFor(1000);
        await page.evaluate(() => __NATIVE__.invoke('get_store', { key: 'marker' }));
        const stored = JSON.parse(native.store.get(h.STORE_KEY));
        assert.deepEqual(Object.keys(stored.pages), Object.keys(imported.pages), label);
        assert.equal(stored.pages.home.title, 'Imported', label);
        assert.equal(await page.evaluate(() => spotlightActive), false, `${label}: no tour`);

        // Typing still reaches the notebook and the store.
        await page.click('#editor');
        await page.keyboard.press('End');
        await page.keyboard.type('!');
        await page.clock.runFor(400);
        await page.evaluate(() => __NATIVE__.invoke('get_store', { key: 'marker' }));
        state = await h.pageState(page);
        assert.equal(state.data.pages.home.content, 'imported home!', label);
        assert.equal(JSON.parse(native.store.get(h.STORE_KEY)).pages.home.content, 'imported home!', label);
      } finally {
        await s.close();
      }
    }
  }
});

test('go whose page vanished during its save ends without showing it and takes back its trail entry', async () => {
  const s = await open();
  try {
    const { page, native } = s;
    const release = native.hold('set_store', h.STORE_KEY);
    await page.evaluate(() => { window.pendingStep = go('a'); });
    for (const deadline = Date.now() + 10000; native.writes(h.STORE_KEY).length < 1;) {
      if (Date.now() > deadline) throw new Error('the held save never came');
      await h.sleep(15);
    }
    await page.evaluate(() => { delete data.pages.a; });
    release();
    await page.evaluate(() => window.pendingStep);
    const state = await h.pageState(page);
    assert.deepEqual(s.pageErrors.map(String), []);
    assert.equal(state.current, 'home');
    assert.deepEqual(state.path, ['home']);
    assert.equal(state.editorHtml, 'red apple pie');
    assert.deepEqual(native.writes(h.PATH_KEY), [], 'no trail written');
  } finally {
    await s.close();
  }
});
