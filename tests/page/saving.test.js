'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const h = require('./harness');
const { openPanel } = require('./views-helpers');

let browser;
before(async () => { browser = await h.launch(); });
after(async () => { await browser.close(); });

const PAGES = { home: h.record('home', 'Home', 'start') };

// A page with the native double and a paused clock, past the first render's
// own autosave, with the call log cleared.
async function settledPage(extra = {}) {
  const native = h.createNativeDouble({ [h.STORE_KEY]: h.notebook(PAGES), ...h.TOURS_SEEN, ...extra });
  const s = await h.openPage(browser, { native, clock: true });
  await s.page.clock.runFor(2000);
  await h.bridgeDrained(s.page);
  native.clearCalls();
  return { ...s, native };
}

function notebookWrites(native) {
  return native.writes(h.STORE_KEY);
}

test('a burst of edits is written once, 400 ms after the last, then "Saved" fades', async () => {
  const s = await settledPage();
  try {
    const { page, native } = s;
    await page.click('#editor');
    await page.keyboard.press('End');
    for (const ch of 'abcde') {
      await page.keyboard.type(ch);
      assert.equal((await h.pageState(page)).status, 'Saving…');
      await page.clock.runFor(300);
    }
    assert.equal(notebookWrites(native).length, 0, 'no write while typing goes on');
    await page.clock.runFor(99);
    assert.equal(notebookWrites(native).length, 0);
    await page.clock.runFor(1);
    await h.waitFor(page, () => document.getElementById('autosaveStatus').textContent === 'Saved');
    const writes = notebookWrites(native);
    assert.equal(writes.length, 1);
    const written = JSON.parse(writes[0].value);
    assert.equal(written.pages.home.content, 'startabcde');
    assert.equal(written.pages.home.updated, await page.evaluate(() => Date.now()), 'stamped when written');

    let state = await h.pageState(page);
    assert.ok(state.statusVisible);
    await page.clock.runFor(999);
    assert.ok((await h.pageState(page)).statusVisible);
    await page.clock.runFor(1);
    state = await h.pageState(page);
    assert.equal(state.statusVisible, false);
    assert.equal(state.status, 'Saved', 'hidden, not emptied');
  } finally {
    await s.close();
  }
});

test('Save while an autosave is pending writes now and again when the timer fires', async () => {
  const s = await settledPage();
  try {
    const { page, native } = s;
    await page.click('#editor');
    await page.keyboard.type('x');
    await page.click('#hamburger');
    await page.clock.runFor(300); // let the panel finish sliding in
    await page.click('#saveBtn');
    await h.waitFor(page, () => document.getElementById('autosaveStatus').textContent === 'Saved');
    assert.equal(notebookWrites(native).length, 1);
    await page.clock.runFor(100);
    await h.bridgeDrained(page);
    assert.equal(notebookWrites(native).length, 2);
  } finally {
    await s.close();
  }
});

test('a failed write shows its error text, and the next successful one shows "Saved"', async () => {
  const s = await settledPage();
  try {
    const { page, native } = s;
    native.reject('set_store', h.STORE_KEY, 'database or disk is full', 1);
    await page.evaluate(() => doSave());
    let state = await h.pageState(page);
    assert.equal(state.status, 'Save failed: database or disk is full');
    assert.ok(state.statusVisible);
    assert.ok(s.consoleLines.some(l => l.type === 'error' && l.text.startsWith('Save failed')));
    // The stamp stays in memory although the write failed.
    assert.equal(state.data.pages.home.updated, await page.evaluate(() => Date.now()));
    await page.evaluate(() => doSave());
    assert.equal((await h.pageState(page)).status, 'Saved');
    assert.equal(notebookWrites(native).length, 2);
  } finally {
    await s.close();
  }
});

test('unsavedReason says why the notebook is not stored until a save lands; the close flush tries a failed one again', async () => {
  const s = await settledPage();
  try {
    const { page, native } = s;
    const unsaved = () => page.evaluate(() => unsavedReason);
    assert.equal(await unsaved(), null);
    native.reject('set_store', h.STORE_KEY, 'database or disk is full', 2);
    await page.evaluate(() => doSave());
    assert.equal(await unsaved(), 'database or disk is full');
    await page.evaluate(() => flushPendingSave());
    assert.equal(notebookWrites(native).length, 2, 'written again with no autosave pending');
    assert.equal(await unsaved(), 'database or disk is full');
    await page.evaluate(() => flushPendingSave());
    assert.equal(notebookWrites(native).length, 3);
    assert.equal(await unsaved(), null);
    assert.equal((await h.pageState(page)).status, 'Saved', 'the status line as for any save');
    await page.evaluate(() => flushPendingSave());
    assert.equal(notebookWrites(native).length, 3, 'a stored notebook is not written again');
  } finally {
    await s.close();
  }
});

test('outside the host a throwing local storage is reported the same way', async () => {
  const s = await h.openPage(browser, { storage: h.TOURS_SEEN });
  try {
    const status = await s.page.evaluate(async () => {
      const original = Storage.prototype.setItem;
      Storage.prototype.setItem = function () { throw new DOMException('quota', 'QuotaExceededError'); };
      try {
        await doSave();
      } finally {
        Storage.prototype.setItem = original;
      }
      return document.getElementById('autosaveStatus').textContent;
    });
    assert.equal(status, 'Save failed: quota');
  } finally {
    await s.close();
  }
});

test('a save while the current id names no page still writes the notebook', async () => {
  const s = await settledPage();
  try {
    const before = await s.page.evaluate(() => JSON.stringify(data));
    await s.page.evaluate(() => { current = 'missing'; return doSave(); });
    assert.equal(notebookWrites(s.native)[0].value, before);
  } finally {
    await s.close();
  }
});

test('Save before start-up has set the notebook writes and shows nothing', async () => {
  const native = h.createNativeDouble(h.TOURS_SEEN);
  const release = native.hold('get_store', h.STORE_KEY);
  const s = await h.openPage(browser, { native, wait: false });
  try {
    const { page } = s;
    await h.waitFor(page, () => document.readyState === 'complete');
    await openPanel(page);
    await page.click('#saveBtn');
    await h.bridgeCallsSeen(page);
    assert.equal(native.writes().length, 0);
    assert.equal(await page.evaluate(() => document.getElementById('autosaveStatus').classList.contains('visible')), false);
    release();
    await h.waitForStartup(page);
  } finally {
    await s.close();
  }
});

test('flushPendingSave writes a waiting autosave at once and resolves when the store answers', async () => {
  const s = await settledPage();
  try {
    const { page, native } = s;
    // Nothing pending: resolves at once without a write.
    assert.equal(await page.evaluate(() => flushPendingSave().then(() => 'done')), 'done');
    assert.equal(native.writes().length, 0);

    await page.click('#editor');
    await page.keyboard.press('End');
    await page.keyboard.type(' last words');
    const release = native.hold('set_store', h.STORE_KEY);
    await page.evaluate(() => { window.flushed = false; flushPendingSave().then(() => { window.flushed = true; }); });
    await h.bridgeCallsSeen(page);
    assert.equal(notebookWrites(native).length, 1, 'written without waiting for the timer');
    assert.equal(JSON.parse(notebookWrites(native)[0].value).pages.home.content, 'start last words');
    assert.equal(await page.evaluate(() => window.flushed), false, 'not resolved before the answer');
    release();
    await h.waitFor(page, () => window.flushed, undefined, { what: 'flush to resolve' });
    // The timer it replaced does not write again.
    await page.clock.runFor(1000);
    await h.bridgeDrained(page);
    assert.equal(notebookWrites(native).length, 1);
    assert.deepEqual(native.writes().map(w => w.key), [h.STORE_KEY], 'only the notebook is flushed');
  } finally {
    await s.close();
  }
});
