'use strict';
// Stamps that JSON cannot carry or that are missing, and records whose `id`
// is missing or differs from their key in `pages`.
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const h = require('./harness');
const v = require('./views-helpers');

const TALL = { width: 1000, height: 1000 };

let browser;
before(async () => { browser = await h.launch(); });
after(async () => { await browser.close(); });

// Written by hand: 1e999 reads as Infinity, which JSON.stringify writes as null.
const ODD_STAMPS = '{"pages":{'
  + '"home":{"id":"home","title":"Home","content":"<p>start</p>","updated":1e999},'
  + '"nulled":{"id":"nulled","title":"Nulled","content":"","updated":null},'
  + '"unstamped":{"id":"unstamped","title":"Unstamped","content":""},'
  + '"stamped":{"id":"stamped","title":"Stamped","content":"","updated":5000}}}';
const ODD_IDS = ['home', 'nulled', 'unstamped', 'stamped'];

async function typeAtEnd(page, text) {
  await page.click('#editor');
  await page.keyboard.press('End');
  await page.keyboard.type(text);
}

async function waitForStoredEdit(page, text) {
  await h.waitFor(page, ([key, wanted]) => {
    const stored = localStorage.getItem(key);
    return stored !== null && stored.includes(wanted)
      && document.getElementById('autosaveStatus').textContent === 'Saved';
  }, [h.STORE_KEY, text], { timeout: 10000, what: `the save of ${text}` });
}

// After a reload every page is there and the next edit is saved again.
async function expectKeptAcrossReload(page, nextEdit) {
  await v.markBeforeReload(page);
  await page.reload();
  await v.waitForReload(page);
  const state = await h.pageState(page);
  assert.deepEqual(Object.keys(state.data.pages), ODD_IDS, 'every page is still there');
  assert.equal(await page.evaluate(() => notebookWriteBlocked), false, 'the notebook counts as readable');
  await typeAtEnd(page, nextEdit);
  await waitForStoredEdit(page, nextEdit);
}

test('a notebook with a non-finite, null or missing stamp stays usable after a save and a reload', async () => {
  const s = await h.openPage(browser, { storage: { [h.STORE_KEY]: ODD_STAMPS, ...h.TOURS_SEEN } });
  try {
    const { page } = s;
    assert.deepEqual(Object.keys((await h.pageState(page)).data.pages), ODD_IDS);
    await typeAtEnd(page, 'first');
    await waitForStoredEdit(page, 'first');
    await expectKeptAcrossReload(page, 'second');
  } finally {
    await s.close();
  }
});

test('an imported notebook with such stamps stays usable after a save and a reload', async () => {
  const s = await h.openPage(browser, { storage: h.TOURS_SEEN, viewport: TALL });
  try {
    const { page } = s;
    await v.openPanel(page);
    const [chooser] = await Promise.all([page.waitForEvent('filechooser'), page.click('#importBtn')]);
    await chooser.setFiles({ name: 'odd.json', mimeType: 'application/json', buffer: Buffer.from(ODD_STAMPS, 'utf8') });
    await h.waitFor(page, () => 'unstamped' in data.pages, undefined, { what: 'the import' });
    await typeAtEnd(page, 'imported');
    await waitForStoredEdit(page, 'imported');
    await expectKeptAcrossReload(page, 'again');
  } finally {
    await s.close();
  }
});

test('a page without a usable stamp is oldest in the timeline and shows no date in search', async () => {
  // The clock stays paused, so no autosave stamps the shown page.
  const s = await h.openPage(browser, { clock: true, storage: { [h.STORE_KEY]: ODD_STAMPS, ...h.TOURS_SEEN } });
  try {
    const { page } = s;
    assert.deepEqual(await v.listTexts(page, 'timeline'), ['Stamped', 'Home', 'Nulled', 'Unstamped'],
      'stamped first, the rest in page order');
    await page.evaluate(() => {
      // Stamps the page can hold in memory but never reads back from JSON.
      data.pages.nulled.updated = NaN;
      data.pages.unstamped.updated = -Infinity;
      searchBox.value = 'e';
      runSearch('e');
    });
    const rows = await page.evaluate(() => Array.from(searchResults.children).map(row => ({
      title: row.querySelector('strong').textContent,
      small: row.querySelector('small') !== null,
      date: row.querySelector('small') ? row.querySelector('small').textContent : null,
    })));
    const stampedDate = await page.evaluate(() => new Date(5000).toLocaleString());
    assert.deepEqual(rows.map(row => [row.title, row.small, row.date]), [
      ['Home', true, ''],
      ['Nulled', true, ''],
      ['Unstamped', true, ''],
      ['Stamped', true, stampedDate],
    ]);
  } finally {
    await s.close();
  }
});

const link = (id, text = id) => `<span class="link-word pulse" data-id="${id}" contenteditable="false">${text}</span>`;

// "home" has no id, `second` carries another page's id, `third` none, and
// `stray` claims to be "home".
const KEYED = {
  home: { title: 'Home', content: `<p>to ${link('second')}</p>`, updated: 400 },
  second: { id: 'elsewhere', title: 'Second', content: `<p>on to ${link('third')}</p>`, updated: 300 },
  third: { title: 'Third', content: '<p>end</p>', updated: 200 },
  stray: { id: 'home', title: 'Stray', content: '<p>alone</p>', updated: 100 },
};

test('lists and their clicks follow the key of each record, which stays as stored', async () => {
  const s = await h.openPage(browser, { viewport: TALL, storage: { [h.STORE_KEY]: h.notebook(KEYED), ...h.TOURS_SEEN } });
  try {
    const { page } = s;
    let lists = await v.allLists(page);
    assert.deepEqual(lists.orphans, ['Stray'], 'home is never an orphan, linked pages are none');
    assert.deepEqual(lists.timeline, ['Home', 'Second', 'Third', 'Stray']);
    await v.openPanel(page);

    const clicks = [
      { list: 'orphans', text: 'Stray', to: 'stray', backlinks: [] },
      { list: 'timeline', text: 'Second', to: 'second', backlinks: ['Home'] },
      { list: 'timeline', text: 'Third', to: 'third', backlinks: ['Second'] },
      { list: 'backlinks', text: 'Second', to: 'second', backlinks: ['Home'] },
    ];
    for (const c of clicks) {
      await page.locator(`#${c.list} div`, { hasText: c.text }).first().click();
      await h.waitFor(page, id => current === id && document.getElementById('pageTitle').innerText !== '', c.to,
        { what: `the click on ${c.text} in ${c.list}` });
      lists = await v.allLists(page);
      assert.deepEqual(lists.backlinks, c.backlinks, `backlinks of ${c.to}`);
      await v.openPanel(page);
    }

    await page.fill('#searchBox', 'end');
    await h.waitFor(page, () => searchResults.querySelector('strong') !== null, undefined, { what: 'the search results' });
    assert.deepEqual((await v.allLists(page)).search, ['Third']);
    await page.click('#searchResults div');
    await h.waitFor(page, () => current === 'third', undefined, { what: 'the click on the search result' });

    await page.evaluate(() => doSave());
    const stored = JSON.parse((await h.localStore(page))[h.STORE_KEY]);
    assert.deepEqual(Object.fromEntries(Object.entries(stored.pages).map(([key, record]) => [key, record.id])),
      { home: undefined, second: 'elsewhere', third: undefined, stray: 'home' }, 'the records keep their own ids');
  } finally {
    await s.close();
  }
});
