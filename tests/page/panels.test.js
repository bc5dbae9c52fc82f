'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const h = require('./harness');
const v = require('./views-helpers');

let browser;
before(async () => { browser = await h.launch(); });
after(async () => { await browser.close(); });

const link = (id, text = id) => `<span class="link-word pulse" data-id="${id}" contenteditable="false">${text}</span>`;

// Nothing links to "home"; b links to a twice; self links only to itself; the
// text in e holds a link marker inside another marker's value.
const RELATIONS = {
  home: h.record('home', 'Home', `<p>see ${link('a')}</p>`, 100),
  a: h.record('a', 'A', '', 100),
  b: h.record('b', 'B', `<p>${link('a')} and ${link('a', 'again')}, then ${link('c')}</p>`, 100),
  self: h.record('self', 'Self', `<p>${link('self', 'me')}</p>`, 100),
  c: h.record('c', 'C', '', 100),
  d: h.record('d', 'D', '', 100),
  e: h.record('e', 'E', '<p>data-id="xdata-id="d"</p>', 100),
};

async function showPage(page, id) {
  await page.evaluate(target => { current = target; path = ['home', target]; render(); }, id);
}

test('backlinks and orphans follow the link text test in page order', async () => {
  const s = await h.openPage(browser, { clock: true, storage: { [h.STORE_KEY]: h.notebook(RELATIONS), ...h.TOURS_SEEN } });
  try {
    const { page } = s;
    const cases = [
      // A page linking twice is listed once; the current page is no backlink of itself.
      { current: 'a', backlinks: ['Home', 'B'] },
      { current: 'self', backlinks: [] },
      { current: 'home', backlinks: [] },
      { current: 'd', backlinks: ['E'] },
      // The current page is an orphan too when nothing links to it.
      { current: 'e', backlinks: [] },
    ];
    for (const c of cases) {
      await showPage(page, c.current);
      const lists = await v.allLists(page);
      assert.deepEqual(lists.backlinks, c.backlinks, `backlinks of ${c.current}`);
      // "home" is never an orphan, even though nothing links to it.
      assert.deepEqual(lists.orphans, ['B', 'E'], `orphans while ${c.current} is shown`);
    }
  } finally {
    await s.close();
  }
});

test('an id holding a quote is linked only by its exact marker', async () => {
  const pages = {
    home: h.record('home', 'Home', '<p>data-id="q"x" and data-id="r"</p>'),
    'q"x': h.record('q"x', 'Quoted'),
    'r"y': h.record('r"y', 'Unlinked quote'),
    r: h.record('r', 'R'),
  };
  const s = await h.openPage(browser, { clock: true, storage: { [h.STORE_KEY]: h.notebook(pages), ...h.TOURS_SEEN } });
  try {
    assert.deepEqual(await v.listTexts(s.page, 'orphans'), ['Unlinked quote']);
  } finally {
    await s.close();
  }
});

test('a click on a relation entry goes to its page', async () => {
  const s = await h.openPage(browser, { storage: { [h.STORE_KEY]: h.notebook(RELATIONS), [h.PATH_KEY]: '["home","a"]', ...h.TOURS_SEEN } });
  try {
    const { page } = s;
    await v.openPanel(page);
    await page.click('#backlinks div:nth-child(2)');
    await h.waitFor(page, () => current === 'b', undefined, { what: 'navigation to b' });
    const state = await h.pageState(page);
    assert.deepEqual(state.path, ['home', 'a', 'b']);
    assert.equal(state.title, 'B');
    assert.deepEqual(await v.listTexts(page, 'backlinks'), [], 'the lists are drawn again for the new page');
  } finally {
    await s.close();
  }
});

test('the timeline shows the ten newest pages, equal times in page order', async () => {
  const pages = { home: h.record('home', 'Home', '', 500) };
  const stamps = [300, 900, 300, 100, 700, 300, 800, 200, 300, 600, 50];
  stamps.forEach((stamp, i) => { pages['p' + i] = h.record('p' + i, 'P' + i, '', stamp); });
  const s = await h.openPage(browser, { clock: true, storage: { [h.STORE_KEY]: h.notebook(pages), ...h.TOURS_SEEN } });
  try {
    const { page } = s;
    // Twelve pages: the two oldest (P10 at 50, P3 at 100) stay out.
    assert.deepEqual(await v.listTexts(page, 'timeline'),
      ['P1', 'P6', 'P4', 'P9', 'Home', 'P0', 'P2', 'P5', 'P8', 'P7']);

    // The shown page is stamped by the save that its render scheduled, after
    // the lists were drawn: it reaches the top only at the next render.
    await showPage(page, 'p3');
    assert.ok(!(await v.listTexts(page, 'timeline')).includes('P3'));
    await page.clock.runFor(400);
    await h.waitFor(page, () => data.pages.p3.updated > 1000);
    await page.evaluate(() => render());
    assert.equal((await v.listTexts(page, 'timeline'))[0], 'P3');
  } finally {
    await s.close();
  }
});

test('search trims the query, ignores case and joins title and body with one blank', async () => {
  const pages = {
    home: h.record('home', 'Home', '', 1000),
    loud: h.record('loud', 'SHOUTING TITLE', '<p>quiet body</p>', 1700000000000),
    blocks: h.record('blocks', 'Blocks', '<div>alpha</div><div>beta</div><p>one<br>two</p>', 1700000500000),
    gamma: h.record('gamma', 'Gamma', '<h2>delta</h2> rest', 1700000900000),
  };
  const s = await h.openPage(browser, { storage: { [h.STORE_KEY]: h.notebook(pages), ...h.TOURS_SEEN } });
  try {
    const { page } = s;
    await v.openPanel(page);
    const cases = [
      { query: '', results: ['Type to search…'] },
      { query: '   shouting title   ', results: ['SHOUTING TITLE'] },
      { query: 'QuIeT', results: ['SHOUTING TITLE'] },
      { query: 'alphabeta', results: ['Blocks'] },
      { query: 'alpha beta', results: ['No matches'] },
      { query: 'onetwo', results: ['Blocks'] },
      { query: 'gamma delta', results: ['Gamma'] },
      { query: 'title quiet', results: ['SHOUTING TITLE'] },
      { query: 'e', results: ['Home', 'SHOUTING TITLE', 'Blocks', 'Gamma'] },
      { query: 'nowhere', results: ['No matches'] },
      { query: '  ', results: ['Type to search…'] },
    ];
    for (const c of cases) {
      await page.click('#searchBox');
      await page.keyboard.press('Control+A');
      await page.keyboard.press('Backspace');
      if (c.query) await page.keyboard.type(c.query);
      assert.deepEqual((await v.allLists(page)).search, c.results, JSON.stringify(c.query));
    }

    // Each result: the title in bold, then the page's time as a local date and time.
    await page.click('#searchBox');
    await page.keyboard.press('Control+A');
    await page.keyboard.type('e');
    const entries = await page.evaluate(() => Array.from(searchResults.children).map(e => ({
      padding: e.style.padding,
      tags: Array.from(e.children).map(c => c.tagName),
      small: e.querySelector('small').textContent,
      style: e.querySelector('small').getAttribute('style'),
    })));
    const expected = await page.evaluate(() => ['home', 'loud', 'blocks', 'gamma'].map(id => new Date(data.pages[id].updated).toLocaleString()));
    assert.deepEqual(entries.map(e => e.small), expected);
    for (const e of entries) {
      assert.equal(e.padding, '4px');
      assert.deepEqual(e.tags, ['STRONG', 'SMALL']);
      assert.equal(e.style, 'margin-left:4px;font-size:11px;color:var(--muted)');
    }
  } finally {
    await s.close();
  }
});

test('a hint does nothing when clicked; a search result goes to its page, closes the panel and the query stays', async () => {
  const pages = { home: h.record('home', 'Home'), target: h.record('target', 'Target page', '<p>findme</p>') };
  const s = await h.openPage(browser, { storage: { [h.STORE_KEY]: h.notebook(pages), ...h.TOURS_SEEN } });
  try {
    const { page } = s;
    await v.openPanel(page);
    await page.click('#searchResults div');
    await h.bridgeDrained(page);
    let state = await h.pageState(page);
    assert.equal(state.current, 'home');
    assert.equal(state.panelOpen, true, 'a click inside the panel keeps it open');

    await page.click('#searchBox');
    await page.keyboard.type('nothing here');
    await page.click('#searchResults div');
    await h.bridgeDrained(page);
    assert.equal((await h.pageState(page)).current, 'home');

    await page.click('#searchBox');
    await page.keyboard.press('Control+A');
    await page.keyboard.type('FINDME');
    await page.click('#searchResults div');
    await h.waitFor(page, () => current === 'target', undefined, { what: 'navigation to the result' });
    state = await h.pageState(page);
    assert.equal(state.panelOpen, false);
    assert.deepEqual(state.path, ['home', 'target']);
    assert.equal(await page.inputValue('#searchBox'), 'FINDME');
    assert.deepEqual((await v.allLists(page)).search, ['Target page'], 'the render ran the query again');
  } finally {
    await s.close();
  }
});

test('a click anywhere on a search result, its title, its date or its padding, goes to that result', async () => {
  const pages = {
    home: h.record('home', 'Home', '<p>shared</p>'),
    a: h.record('a', 'Alpha', '<p>shared</p>'),
    b: h.record('b', 'Beta', '<p>shared</p>'),
  };
  const s = await h.openPage(browser, { storage: { [h.STORE_KEY]: h.notebook(pages), ...h.TOURS_SEEN } });
  try {
    const { page } = s;
    await v.openPanel(page);
    await page.fill('#searchBox', 'shared');
    const cases = [
      { target: '#searchResults > div:nth-child(2) strong', expected: 'a' },
      { target: '#searchResults > div:nth-child(3) small', expected: 'b' },
      { target: '#searchResults > div:nth-child(1)', edge: true, expected: 'home' },
    ];
    for (const { target, edge, expected } of cases) {
      await v.openPanel(page);
      await h.waitFor(page, () => searchResults.children.length === 3, undefined, { what: 'three results' });
      const box = await page.locator(target).boundingBox();
      const position = edge ? { x: box.width - 2, y: box.height / 2 } : undefined;
      await page.click(target, { position });
      await h.waitFor(page, (id) => current === id, expected, { what: 'navigation to ' + expected + ' from ' + target });
      assert.equal((await h.pageState(page)).panelOpen, false, target);
    }
  } finally {
    await s.close();
  }
});

test('a title of markup characters shows as typed in all four lists', async () => {
  const title = '<b>bold</b> & <i>"quoted"</i> &amp;';
  const pages = {
    home: h.record('home', 'Home', `<p>${link('odd')}</p>`, 100),
    odd: h.record('odd', title, '<p>body</p>', 900),
    lonely: h.record('lonely', title, '', 800),
  };
  const s = await h.openPage(browser, { clock: true, storage: { [h.STORE_KEY]: h.notebook(pages), ...h.TOURS_SEEN } });
  try {
    const { page } = s;
    // The shown page "home" gets a backlink from "odd"; "lonely" stays an orphan.
    await page.evaluate(() => { data.pages.odd.content = '<p><span class="link-word pulse" data-id="home" contenteditable="false">back</span></p>'; render(); });
    await v.openPanel(page);
    await page.click('#searchBox');
    await page.keyboard.type('bold');
    const lists = await v.allLists(page);
    assert.deepEqual(lists.backlinks, [title]);
    assert.deepEqual(lists.orphans, [title]);
    assert.deepEqual(lists.timeline.slice(0, 2), [title, title]);
    assert.deepEqual(lists.search, [title, title]);
    const elements = await page.evaluate(() => ['backlinks', 'orphans', 'timeline', 'searchResults']
      .map(id => document.getElementById(id).querySelectorAll('b, i').length));
    assert.deepEqual(elements, [0, 0, 0, 0]);
  } finally {
    await s.close();
  }
});

test('in a window of the default size the lists keep their entries in sight instead of collapsing', async () => {
  const pages = { home: h.record('home', 'Home', '', 1) };
  for (let i = 0; i < 30; i++) pages['p' + i] = h.record('p' + i, 'Page ' + i, '', 100 + i);
  const s = await h.openPage(browser, { clock: true, viewport: { width: 1200, height: 800 }, storage: { [h.STORE_KEY]: h.notebook(pages), ...h.TOURS_SEEN } });
  try {
    const { page } = s;
    await page.evaluate(() => { searchBox.value = 'page'; renderPanels(); });
    const heights = await page.evaluate(() => ['searchResults', 'orphans', 'timeline']
      .map(id => Math.round(document.getElementById(id).getBoundingClientRect().height)));
    assert.deepEqual(heights, [150, 150, 150]);
  } finally {
    await s.close();
  }
});
