'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const h = require('./harness');

let browser;
before(async () => { browser = await h.launch(); });
after(async () => { await browser.close(); });

const UNREADABLE = 'Save failed: the stored notebook could not be read';

test('first start with nothing stored writes the default notebook, stores the preferred theme and starts the tour after 400 ms', async () => {
  for (const scheme of ['light', 'dark']) {
    const s = await h.openPage(browser, { colorScheme: scheme, clock: true });
    try {
      const { page } = s;
      await page.evaluate(() => {
        window.tourStarts = 0;
        window.startOnboardingMain = () => { window.tourStarts += 1; };
      });
      const state = await h.pageState(page);
      assert.deepEqual(Object.keys(state.data.pages), ['home']);
      const home = state.data.pages.home;
      assert.deepEqual({ id: home.id, title: home.title, content: home.content }, { id: 'home', title: 'Home', content: '' });
      assert.equal(typeof home.updated, 'number');
      assert.deepEqual(state.path, ['home']);
      assert.equal(state.theme, scheme);

      // Written at once by the repair pass, before any timer has run.
      const stored = await h.localStore(page);
      assert.deepEqual(JSON.parse(stored[h.STORE_KEY]), state.data);
      assert.equal(stored[h.THEME_KEY], scheme);
      assert.equal(stored[h.PATH_KEY], undefined, 'the restored trail is not written back');

      await page.clock.runFor(399);
      assert.equal(await page.evaluate(() => window.tourStarts), 0);
      await page.clock.runFor(1);
      assert.equal(await page.evaluate(() => window.tourStarts), 1);
    } finally {
      await s.close();
    }
  }
});

test('a stored seen flag keeps the main tour from starting', async () => {
  const s = await h.openPage(browser, { clock: true, storage: { [h.ONBOARDING_KEY]: 'yes' } });
  try {
    await s.page.evaluate(() => {
      window.tourStarts = 0;
      window.startOnboardingMain = () => { window.tourStarts += 1; };
    });
    await s.page.clock.runFor(2000);
    assert.equal(await s.page.evaluate(() => window.tourStarts), 0);
  } finally {
    await s.close();
  }
});

test('a stored theme wins over the preference and is stored again unchanged', async () => {
  const cases = [
    { stored: 'dark', scheme: 'light', attribute: 'dark', bg: '#020617' },
    { stored: 'light', scheme: 'dark', attribute: 'light', bg: '#f5f5f7' },
    { stored: 'sepia', scheme: 'dark', attribute: 'sepia', bg: '#f5f5f7' },
  ];
  for (const c of cases) {
    const native = h.createNativeDouble({ [h.THEME_KEY]: c.stored, ...h.TOURS_SEEN });
    const s = await h.openPage(browser, { native, colorScheme: c.scheme });
    try {
      const state = await h.pageState(s.page);
      assert.equal(state.theme, c.attribute, c.stored);
      const bg = await s.page.evaluate(() => getComputedStyle(document.documentElement).getPropertyValue('--bg').trim());
      assert.equal(bg, c.bg, c.stored);
      await h.bridgeDrained(s.page);
      assert.deepEqual(native.writes(h.THEME_KEY).map(w => w.value), [c.stored]);
      // The repair pass's write goes out before the theme's.
      const order = native.writes().map(w => w.key);
      assert.ok(order.indexOf(h.STORE_KEY) < order.indexOf(h.THEME_KEY));
    } finally {
      await s.close();
    }
  }
});

test('the five keys are read one after another, each read awaited', async () => {
  const native = h.createNativeDouble(h.TOURS_SEEN);
  native.rules.push({ name: 'get_store', delay: 30 });
  const s = await h.openPage(browser, { native });
  try {
    const reads = native.calls.filter(c => c.name === 'get_store');
    assert.deepEqual(reads.map(r => r.key),
      [h.STORE_KEY, h.THEME_KEY, h.ONBOARDING_KEY, h.NEWPAGE_TOUR_KEY, h.PATH_KEY]);
    for (let i = 1; i < reads.length; i++) assert.ok(reads[i].at - reads[i - 1].at >= 25, 'read before the previous answer');
  } finally {
    await s.close();
  }
});

test('a stored value without usable pages member gives the default notebook, which replaces the stored text', async () => {
  for (const text of ['', '{}', '{"pages":null}', '{"pages":0}', '{"pages":""}', '{"other":1}', 'null', '[]', '5', '"text"']) {
    const s = await h.openPage(browser, { storage: { [h.STORE_KEY]: text, ...h.TOURS_SEEN } });
    try {
      const state = await h.pageState(s.page);
      assert.deepEqual(Object.keys(state.data.pages), ['home'], text);
      assert.equal(state.title, 'Home');
      const stored = JSON.parse((await h.localStore(s.page))[h.STORE_KEY]);
      assert.deepEqual(Object.keys(stored), ['pages'], text);
      assert.equal(stored.pages.home.title, 'Home');
    } finally {
      await s.close();
    }
  }
});

test('the stored trail keeps only ids with a page, in order, and its last one is shown', async () => {
  const pages = {
    home: h.record('home', 'Home'),
    a: h.record('a', 'Alpha'),
    b: h.record('b', 'Beta'),
  };
  const cases = [
    { trail: '["home","gone","a","b"]', path: ['home', 'a', 'b'], shown: 'Beta' },
    { trail: '["b","nothing","a"]', path: ['b', 'a'], shown: 'Alpha' },
    { trail: '["x","y"]', path: ['home'], shown: 'Home' },
    { trail: '[]', path: ['home'], shown: 'Home' },
    { trail: 'not json', path: ['home'], shown: 'Home' },
    { trail: '{"0":"a"}', path: ['home'], shown: 'Home' },
    { trail: '["a",7,null,"a","b"]', path: ['a', 'b'], shown: 'Beta' },
  ];
  for (const c of cases) {
    const s = await h.openPage(browser, { storage: { [h.STORE_KEY]: h.notebook(pages), [h.PATH_KEY]: c.trail, ...h.TOURS_SEEN } });
    try {
      const state = await h.pageState(s.page);
      assert.deepEqual(state.path, c.path, c.trail);
      assert.equal(state.current, c.path[c.path.length - 1]);
      assert.equal(state.title, c.shown);
      assert.equal((await h.localStore(s.page))[h.PATH_KEY], c.trail, 'restored trail is not written back');
    } finally {
      await s.close();
    }
  }
});

test('repair pass cuts copied console text and stamps the pages it touched', async () => {
  const m1 = 'ZephyrLume.html:';
  const cases = [
    { id: 'cut', content: 'My notes ' + m1 + '12 Rendering page: home', expect: 'My notes', stamped: true },
    { id: 'begins', content: m1 + '3 Page data: x', expect: '', stamped: true },
    { id: 'other', content: 'see Page data: here', expect: 'see Page data: here', stamped: true },
    { id: 'both', content: 'a Creating page from selection: b\n' + m1 + '9', expect: 'a Creating page from selection: b', stamped: true },
    { id: 'lower', content: 'rendering page: lower case', expect: 'rendering page: lower case', stamped: false },
    { id: 'plain', content: '<p>ordinary</p>', expect: '<p>ordinary</p>', stamped: false },
    { id: 'empty', content: '', expect: '', stamped: false },
    { id: 'spaces', content: '\u3000\u00a0\ufeff\t text \u2028\u202f\u205f\u1680\u2000\u200a\r\n\v\f ' + m1, expect: 'text', stamped: true },
    // Outside the trimmed set: a zero-width space and the old Mongolian vowel separator stay.
    { id: 'kept', content: '\u200btext\u180e ' + m1 + 'x', expect: '\u200btext\u180e', stamped: true },
    { id: 'marker9', content: 'Cleaning up contaminated page: x', expect: 'Cleaning up contaminated page: x', stamped: true },
    { id: 'linkmarks', content: 'Link being created on page: Source page data after update: Updated content with link: Editor content after render:', expect: 'Link being created on page: Source page data after update: Updated content with link: Editor content after render:', stamped: true },
  ];
  const pages = { home: h.record('home', 'Home') };
  for (const c of cases) pages[c.id] = h.record(c.id, c.id, c.content, 1000);
  const s = await h.openPage(browser, { storage: { [h.STORE_KEY]: h.notebook(pages), ...h.TOURS_SEEN }, clock: true });
  try {
    const stored = JSON.parse((await h.localStore(s.page))[h.STORE_KEY]);
    for (const c of cases) {
      assert.equal(stored.pages[c.id].content, c.expect, c.id);
      assert.equal(stored.pages[c.id].updated !== 1000, c.stamped, c.id + ' stamp');
    }
    assert.deepEqual(Object.keys(stored.pages), Object.keys(pages), 'page order kept');
    const checked = s.consoleLines.filter(l => l.text.startsWith('Checking page for contamination:')).map(l => l.text.slice(33));
    assert.deepEqual(checked, cases.filter(c => c.content).map(c => c.id));
    const found = s.consoleLines.filter(l => l.text.startsWith('Found console log contamination in:')).length;
    assert.equal(found, cases.filter(c => c.stamped).length);
  } finally {
    await s.close();
  }
});

test('start-up diagnostics go to the console', async () => {
  const text = h.notebook({ home: h.record('home', 'Home', 'x') });
  const s = await h.openPage(browser, { storage: { [h.STORE_KEY]: text, ...h.TOURS_SEEN } });
  try {
    const lines = s.consoleLines.map(l => l.text);
    assert.ok(lines.includes('Raw store data: ' + text));
    assert.ok(lines.some(l => l.startsWith('Parsed data:')));
    assert.ok(lines.includes('Checking page for contamination: home'));
    assert.ok(lines.includes('Raw content: x'));
  } finally {
    await s.close();
  }
});

test('a usable notebook without a home page gets one added and keeps its pages', async () => {
  const pages = { p1: h.record('p1', 'One', 'first', 5), p2: { title: 'Two' } };
  const s = await h.openPage(browser, { storage: { [h.STORE_KEY]: h.notebook(pages), [h.PATH_KEY]: '["p1"]', ...h.TOURS_SEEN } });
  try {
    const state = await h.pageState(s.page);
    assert.deepEqual(Object.keys(state.data.pages), ['p1', 'p2', 'home']);
    assert.equal(state.title, 'One');
    const stored = JSON.parse((await h.localStore(s.page))[h.STORE_KEY]);
    assert.equal(stored.pages.p1.content, 'first');
    assert.equal(stored.pages.home.title, 'Home');
    // Falling back to home works once the trail's pages are gone.
    await s.page.evaluate(() => go('home'));
    assert.equal((await h.pageState(s.page)).title, 'Home');
  } finally {
    await s.close();
  }
});

test('isUsableNotebook accepts exactly the forms the page can work with', async () => {
  const s = await h.openPage(browser, { storage: h.TOURS_SEEN });
  try {
    const cases = [
      [{ pages: {} }, true],
      [{ pages: { home: {} } }, true],
      [{ pages: { home: { id: 'home', title: 'T', content: '<b>x</b>', updated: 1 } }, extra: [1] }, true],
      [{ pages: { a: { title: 't', content: 'c', updated: 1.5, tags: ['x'] } } }, true],
      [null, false],
      [[], false],
      ['{"pages":{}}', false],
      [{}, false],
      [{ pages: [] }, false],
      [{ pages: 'home' }, false],
      [{ pages: { home: null } }, false],
      [{ pages: { home: 'page' } }, false],
      [{ pages: { home: [] } }, false],
      [{ pages: { home: { title: 5 } } }, false],
      [{ pages: { home: { title: null } } }, false],
      [{ pages: { home: { content: {} } } }, false],
      [{ pages: { home: { updated: '12' } } }, false],
      [{ pages: { ok: { title: 'a' }, bad: { content: 3 } } }, false],
    ];
    for (const [value, usable] of cases) {
      assert.equal(await s.page.evaluate(v => isUsableNotebook(v), value), usable, JSON.stringify(value));
    }
  } finally {
    await s.close();
  }
});

test('a stored notebook that cannot be read is never overwritten, and saves say so', async () => {
  const cases = [
    { name: 'rejected read', reject: 'disk I/O error', stored: h.notebook({ home: h.record('home', 'Mine', 'precious') }) },
    { name: 'not JSON', stored: '{"pages":{"home":{"title":"Mine"' },
    { name: 'pages not an object', stored: '{"pages":"home"}' },
    { name: 'pages an array', stored: '{"pages":[{"title":"Mine"}]}' },
    { name: 'record not an object', stored: '{"pages":{"home":"Mine"}}' },
    { name: 'title not a string', stored: '{"pages":{"home":{"title":7,"content":"precious"}}}' },
    { name: 'content not a string', stored: '{"pages":{"home":{"title":"Mine","content":["precious"]}}}' },
    { name: 'updated not a number', stored: '{"pages":{"home":{"title":"Mine","updated":"yesterday"}}}' },
  ];
  for (const c of cases) {
    const native = h.createNativeDouble({ [h.STORE_KEY]: c.stored, [h.PATH_KEY]: '["home"]', [h.THEME_KEY]: 'dark', ...h.TOURS_SEEN });
    if (c.reject) native.reject('get_store', h.STORE_KEY, c.reject);
    const s = await h.openPage(browser, { native, clock: 'running' });
    try {
      const { page } = s;
      let state = await h.pageState(page);
      assert.equal(state.title, 'Home', c.name + ': the default notebook is shown');
      assert.equal(state.theme, 'dark', c.name + ': the rest of start-up goes on');
      await h.waitFor(page, () => document.getElementById('autosaveStatus').textContent.startsWith('Save failed'),
        undefined, { what: c.name + ' autosave failure' });
      state = await h.pageState(page);
      assert.ok(state.status.startsWith(UNREADABLE), state.status);
      assert.equal(native.writes(h.STORE_KEY).length, 0, c.name + ': no write of the notebook');

      // An edit and the Save button are refused as well.
      await page.click('#editor');
      await page.keyboard.type('new words');
      await page.evaluate(() => doSave());
      assert.ok((await h.pageState(page)).status.startsWith(UNREADABLE));
      await page.evaluate(() => flushPendingSave());
      assert.equal(native.writes(h.STORE_KEY).length, 0, c.name + ': still no write');
      assert.equal(native.store.get(h.STORE_KEY), c.stored, c.name + ': stored text untouched');

      // Navigation still works in memory and writes the trail.
      native.clearCalls();
      await page.evaluate(() => go('home'));
      assert.equal(native.writes(h.PATH_KEY).length, 1);
      assert.equal(native.writes(h.STORE_KEY).length, 0);

      // A reload finds the same stored text and keeps it too.
      await page.reload();
      await h.waitForStartup(page);
      await h.runTimers(page);
      assert.equal(native.writes(h.STORE_KEY).length, 0, c.name + ': nothing written after reload');
      if (!c.reject) assert.equal(native.store.get(h.STORE_KEY), c.stored);

      // Replacing the notebook in memory, as the import does, lifts the guard.
      await page.evaluate(() => {
        data = { pages: { home: { id: 'home', title: 'Imported', content: '', updated: 1 } } };
        notebookWriteBlocked = false;
        return doSave();
      });
      assert.equal((await h.pageState(page)).status, 'Saved');
      assert.equal(JSON.parse(native.store.get(h.STORE_KEY)).pages.home.title, 'Imported');
    } finally {
      await s.close();
    }
  }
});

test('a failed read of another key counts as absent', async () => {
  const native = h.createNativeDouble({ [h.THEME_KEY]: 'dark', [h.PATH_KEY]: '["home"]' });
  native.reject('get_store', h.THEME_KEY, 'no such table: kv', 1);
  native.reject('get_store', h.ONBOARDING_KEY, 'busy', 1);
  const s = await h.openPage(browser, { native, colorScheme: 'light', clock: true });
  try {
    await s.page.evaluate(() => {
      window.tourStarts = 0;
      window.startOnboardingMain = () => { window.tourStarts += 1; };
    });
    assert.equal((await h.pageState(s.page)).theme, 'light');
    await s.page.clock.runFor(400);
    assert.equal(await s.page.evaluate(() => window.tourStarts), 1);
    await h.bridgeDrained(s.page);
    assert.equal(native.writes(h.STORE_KEY).length >= 1, true, 'the notebook was absent, so the default is written');
  } finally {
    await s.close();
  }
});
