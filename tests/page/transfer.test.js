'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const h = require('./harness');
const v = require('./views-helpers');

// Tall enough for the whole side panel, which does not scroll.
const TALL = { width: 1000, height: 1000 };

let browser;
before(async () => { browser = await h.launch(); });
after(async () => { await browser.close(); });

async function download(page, selector) {
  const [file] = await Promise.all([page.waitForEvent('download'), page.click(selector)]);
  return { name: file.suggestedFilename(), text: fs.readFileSync(await file.path(), 'utf8') };
}

async function pickFile(page, name, text) {
  const [chooser] = await Promise.all([page.waitForEvent('filechooser'), page.click('#importBtn')]);
  await chooser.setFiles({ name, mimeType: 'application/json', buffer: Buffer.from(text, 'utf8') });
}

test('the Markdown export is named after the title and holds the title and the plain body', async () => {
  const s = await h.openPage(browser, { storage: h.TOURS_SEEN, viewport: TALL });
  try {
    const { page } = s;
    await v.openPanel(page);
    const body = '<h1>Heading</h1><p><b>bold</b> and <i>italic</i></p><div>second<br>line</div>';
    const cases = [
      { title: 'Meeting notes', name: 'Meeting_notes.md' },
      { title: 'Hello, World!', name: 'Hello_World_.md' },
      { title: '  spaced -- out  ', name: '_spaced_out_.md' },
      { title: 'Café déjà vu', name: 'Caf_d_j_vu.md' },
      { title: '日本語のノート', name: '_.md' },
      { title: 'snake_case.v2 📄 ok', name: 'snake_case_v2_ok.md' },
      { title: '# <b>Tags</b> & "quotes"', name: '_b_Tags_b_quotes_.md' },
    ];
    for (const c of cases) {
      await page.evaluate(([title, content]) => { data.pages[current].title = title; data.pages[current].content = content; }, [c.title, body]);
      const file = await download(page, '#exportMd');
      assert.equal(file.name, c.name, c.title);
      assert.equal(file.text, `# ${c.title}\n\nHeadingbold and italicsecondline`, c.title);
    }
  } finally {
    await s.close();
  }
});

test('before start-up has set the notebook the exports download nothing', async () => {
  const native = h.createNativeDouble(h.TOURS_SEEN);
  const release = native.hold('get_store', h.STORE_KEY);
  const s = await h.openPage(browser, { native, wait: false, viewport: TALL });
  try {
    const { page } = s;
    const downloads = [];
    page.on('download', d => downloads.push(d.suggestedFilename()));
    await v.openPanel(page);
    await page.click('#exportBtn');
    await page.click('#exportMd');
    release();
    await h.waitForStartup(page);
    // The first download after start-up is the only one: the clicks before
    // it would have come first.
    await download(page, '#exportBtn');
    assert.deepEqual(downloads, ['quorvane.json']);
  } finally {
    await s.close();
  }
});

test('export then import gives the same pages in the same order with the trail "home"', async () => {
  const pages = {
    p3: h.record('p3', 'Third', '<p>three</p>', 3),
    home: h.record('home', 'Home', '<p><span class="link-word pulse" data-id="p3" contenteditable="false">Third</span></p>', 1),
    p1: h.record('p1', 'Fïrst ✓', '<p>one</p>', 2),
  };
  const native = h.createNativeDouble({ [h.STORE_KEY]: JSON.stringify({ pages, extra: { kept: true } }), [h.PATH_KEY]: '["home","p3"]', ...h.TOURS_SEEN });
  const s = await h.openPage(browser, { native, viewport: TALL, clock: 'running' });
  try {
    const { page } = s;
    // An edit that the autosave has not written yet is in the export.
    await page.click('#editor');
    await page.keyboard.press('End');
    await page.keyboard.type(' typed');
    await v.openPanel(page);
    const exported = await download(page, '#exportBtn');
    assert.equal(exported.name, 'quorvane.json');
    // The compact form that the save writes, holding the edit.
    assert.equal(exported.text, JSON.stringify(JSON.parse(exported.text)));
    assert.deepEqual(Object.keys(JSON.parse(exported.text)), ['pages', 'extra']);
    assert.equal(JSON.parse(exported.text).pages.p3.content, '<p>three typed</p>');

    // Pages made after the export are gone after the import.
    await page.evaluate(() => { data.pages.later = { id: 'later', title: 'Later', content: '', updated: 9 }; current = 'later'; path = ['home', 'p3', 'later']; render(); });
    await h.runTimers(page);
    native.clearCalls();
    await pickFile(page, 'quorvane.json', exported.text);
    await h.waitFor(page, () => current === 'home' && !('later' in data.pages), undefined, { what: 'the import' });
    const state = await h.pageState(page);
    assert.deepEqual(Object.keys(state.data.pages), ['p3', 'home', 'p1']);
    assert.deepEqual(state.data.extra, { kept: true });
    assert.deepEqual(state.path, ['home']);
    assert.deepEqual(state.crumbs, ['Home']);
    assert.equal(state.title, 'Home');
    assert.equal(state.panelOpen, false, 'the click on the file input closed the panel');
    const before = JSON.parse(exported.text);
    for (const id of ['p3', 'p1']) assert.deepEqual(state.data.pages[id], before.pages[id]);

    // The trail at once, the notebook by the autosave of the render.
    assert.equal(native.writes(h.PATH_KEY)[0].value, '["home"]');
    await h.runTimers(page);
    const saved = JSON.parse(native.store.get(h.STORE_KEY));
    assert.deepEqual(Object.keys(saved.pages), ['p3', 'home', 'p1']);
    assert.ok(saved.pages.home.updated > 1, 'the autosave stamped "home"');
  } finally {
    await s.close();
  }
});

test('a file that is not JSON, or not a notebook with a "home" page, changes nothing and writes nothing', async () => {
  const pages = { home: h.record('home', 'Home', '<p>kept</p>'), a: h.record('a', 'A') };
  const native = h.createNativeDouble({ [h.STORE_KEY]: h.notebook(pages), [h.PATH_KEY]: '["home","a"]', ...h.TOURS_SEEN });
  const s = await h.openPage(browser, { native, viewport: TALL, clock: 'running' });
  try {
    const { page } = s;
    await h.runTimers(page);
    const before = await h.pageState(page);
    const files = [
      'not json {',
      '',
      'null',
      '"text"',
      '[]',
      '{"other":1}',
      '{"pages":null}',
      '{"pages":[]}',
      '{"pages":{}}',
      '{"pages":{"a":{"id":"a","title":"A","content":"","updated":1}}}',
      '{"pages":{"home":"not a record"}}',
      '{"pages":{"home":{"id":"home","title":5}}}',
      '{"pages":{"home":{"id":"home","content":["x"]}}}',
      '{"pages":{"home":{"id":"home","updated":"yesterday"}},"x":1}',
    ];
    // Count the finished reads, so that each case is judged after its file was looked at.
    await page.evaluate(() => {
      window.importResults = [];
      const original = importNotebookText;
      importNotebookText = text => { const taken = original(text); window.importResults.push(taken); return taken; };
    });
    for (const [i, text] of files.entries()) {
      native.clearCalls();
      await v.openPanel(page);
      await pickFile(page, `file${i}.json`, text);
      await h.waitFor(page, n => window.importResults.length > n, i, { what: `the read of ${text}` });
      await h.runTimers(page);
      assert.equal(await page.evaluate(() => window.importResults[window.importResults.length - 1]), false, text);
      const after = await h.pageState(page);
      assert.deepEqual(after.data, before.data, text);
      assert.equal(after.current, 'a', text);
      assert.deepEqual(after.path, ['home', 'a'], text);
      assert.deepEqual(native.calls.map(c => c.name), [], `${text}: nothing written`);
    }
    // The same way in, a usable file is taken.
    await v.openPanel(page);
    await pickFile(page, 'good.json', '{"pages":{"home":{"id":"home","title":"New home"}}}');
    await h.waitFor(page, () => current === 'home' && data.pages.home.title === 'New home', undefined, { what: 'the good import' });
  } finally {
    await s.close();
  }
});

test('an import lifts the write block left by a notebook that could not be read', async () => {
  const native = h.createNativeDouble({ [h.STORE_KEY]: 'unreadable', ...h.TOURS_SEEN });
  native.reject('get_store', h.STORE_KEY, 'disk I/O error', 1);
  const s = await h.openPage(browser, { native, viewport: TALL, clock: 'running' });
  try {
    const { page } = s;
    await h.runTimers(page);
    assert.deepEqual(native.writes(h.STORE_KEY), [], 'the unreadable notebook is kept');
    await page.evaluate(() => {
      window.importResults = [];
      const original = importNotebookText;
      importNotebookText = text => { const taken = original(text); window.importResults.push(taken); return taken; };
    });
    await v.openPanel(page);
    await pickFile(page, 'broken.json', '{"pages":{}}');
    await h.waitFor(page, () => window.importResults.length === 1, undefined, { what: 'the read of the refused file' });
    await h.runTimers(page);
    assert.deepEqual(native.writes(h.STORE_KEY), [], 'a refused file lifts nothing');

    await v.openPanel(page);
    await pickFile(page, 'mine.json', '{"pages":{"home":{"id":"home","title":"Mine","content":"<p>x</p>","updated":5}}}');
    await h.waitFor(page, () => data.pages.home.title === 'Mine', undefined, { what: 'the import' });
    await h.runTimers(page);
    const written = native.writes(h.STORE_KEY);
    assert.equal(written.length, 1);
    assert.equal(JSON.parse(written[0].value).pages.home.title, 'Mine');
    assert.equal((await h.pageState(page)).status, 'Saved');
  } finally {
    await s.close();
  }
});

async function waitForCalls(native, name, count) {
  const limit = h.backstop(5000);
  const deadline = Date.now() + limit;
  while (native.calls.filter(c => c.name === name).length < count) {
    if (Date.now() > deadline) throw new Error(`timed out after ${limit} ms waiting for ${count} ${name} calls`);
    await h.sleep(15);
  }
}

async function openReset(page) {
  await v.openPanel(page);
  await page.click('#resetBtn');
  assert.equal(await page.evaluate(() => resetModal.classList.contains('open')), true);
}

test('the reset dialog closes only by Cancel', async () => {
  const s = await h.openPage(browser, { storage: h.TOURS_SEEN, viewport: TALL });
  try {
    const { page } = s;
    await openReset(page);
    await page.mouse.click(5, 5);
    await page.keyboard.press('Escape');
    await page.click('#resetModal h2');
    assert.equal(await page.evaluate(() => resetModal.classList.contains('open')), true);
    await page.click('#resetCancel');
    assert.equal(await page.evaluate(() => resetModal.classList.contains('open')), false);
    assert.equal((await h.pageState(page)).data.pages.home.title, 'Home');
  } finally {
    await s.close();
  }
});

test('the reset deletes notebook and seen flags in order, then the reload shows the default notebook with the theme kept', async () => {
  const pages = { home: h.record('home', 'My home', '<p>old</p>'), a: h.record('a', 'A') };
  const native = h.createNativeDouble({
    [h.STORE_KEY]: h.notebook(pages), [h.THEME_KEY]: 'dark', [h.PATH_KEY]: '["home","a"]', ...h.TOURS_SEEN,
  });
  // Each deletion is answered late, so a deletion sent before the previous
  // answer would show up out of order here.
  native.rules.push({ name: 'remove_store', delay: 60 });
  const s = await h.openPage(browser, { native, viewport: TALL, clock: 'running' });
  try {
    const { page } = s;
    await h.runTimers(page);
    await v.markBeforeReload(page);
    native.clearCalls();
    await openReset(page);
    await page.click('#resetConfirm');
    await v.waitForReload(page);
    const removes = native.calls.filter(c => c.name === 'remove_store');
    assert.deepEqual(removes.map(c => c.key), [h.STORE_KEY, h.ONBOARDING_KEY, h.NEWPAGE_TOUR_KEY]);
    for (let i = 1; i < removes.length; i++) assert.ok(removes[i].at - removes[i - 1].at >= 50, 'sent before the previous answer');

    const state = await h.pageState(page);
    assert.deepEqual(Object.keys(state.data.pages), ['home']);
    assert.equal(state.data.pages.home.title, 'Home');
    assert.equal(state.data.pages.home.content, '');
    assert.deepEqual(state.path, ['home']);
    assert.equal(state.theme, 'dark');
    assert.equal(native.store.get(h.THEME_KEY), 'dark');
    await h.waitFor(page, () => spotlightActive && onboardingMode === 'main', undefined, { what: 'the main tour' });
  } finally {
    await s.close();
  }
});

test('a failed deletion stops the reset with the dialog open and no reload', async () => {
  const native = h.createNativeDouble({ [h.STORE_KEY]: h.notebook({ home: h.record('home', 'Kept') }), ...h.TOURS_SEEN });
  native.reject('remove_store', h.ONBOARDING_KEY, 'database is locked', 1);
  const s = await h.openPage(browser, { native, viewport: TALL, clock: 'running' });
  try {
    const { page } = s;
    await h.runTimers(page);
    await v.markBeforeReload(page);
    native.clearCalls();
    await openReset(page);
    // The reset's own end is the marker that it sent all it was going to.
    await page.evaluate(() => {
      const original = resetNotebook;
      resetNotebook = () => original().finally(() => { window.resetEnded = true; });
    });
    await page.click('#resetConfirm');
    await waitForCalls(native, 'remove_store', 2);
    await h.waitFor(page, () => window.resetEnded === true, undefined, { what: 'the failed reset to end' });
    await h.bridgeDrained(page);
    assert.deepEqual(native.calls.filter(c => c.name === 'remove_store').map(c => c.key), [h.STORE_KEY, h.ONBOARDING_KEY]);
    const still = await page.evaluate(() => ({
      same: window.beforeReload === true,
      open: resetModal.classList.contains('open'),
      title: data.pages.home.title,
    }));
    assert.deepEqual(still, { same: true, open: true, title: 'Kept' });
    assert.ok(!(await h.pageState(page)).status.includes('locked'), 'no message is shown');

    // Pressed again, it goes through.
    await page.click('#resetConfirm');
    await v.waitForReload(page);
  } finally {
    await s.close();
  }
});

test('an autosave due while the reset deletes does not bring the notebook back', async () => {
  const pages = { home: h.record('home', 'Old home', '<p>old</p>') };
  const native = h.createNativeDouble({ [h.STORE_KEY]: h.notebook(pages), ...h.TOURS_SEEN });
  const s = await h.openPage(browser, { native, clock: true, viewport: TALL });
  try {
    const { page } = s;
    await page.clock.runFor(1000);
    await v.markBeforeReload(page);
    native.clearCalls();
    const release = native.hold('remove_store', h.STORE_KEY);
    await page.click('#editor');
    await page.keyboard.type('x');
    await openReset(page);
    await page.click('#resetConfirm');
    // The edit's autosave falls due while the first deletion is held.
    await page.clock.runFor(1000);
    release();
    await v.waitForReload(page);
    assert.deepEqual(native.writes(h.STORE_KEY).map(w => JSON.parse(w.value).pages.home.title), ['Home'],
      'only the reloaded page writes the notebook');
    const state = await h.pageState(page);
    assert.equal(state.data.pages.home.title, 'Home');
    assert.equal(state.editorHtml, '');
  } finally {
    await s.close();
  }
});
