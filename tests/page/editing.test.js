'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const h = require('./harness');

let browser;
before(async () => { browser = await h.launch(); });
after(async () => { await browser.close(); });

// `clock` as openPage takes it: a test that looks at "Saving…" holds the
// page's clock, so that a slow machine cannot let the autosave fire first.
async function open(content = '', title = 'Home', clock = false) {
  const pages = { home: h.record('home', title, content), a: h.record('a', 'Alpha') };
  return h.openPage(browser, { storage: { [h.STORE_KEY]: h.notebook(pages), [h.PATH_KEY]: '["home"]', ...h.TOURS_SEEN }, clock });
}

function homeRecord(page) {
  return page.evaluate(() => Object.assign({}, data.pages.home));
}

test('the title is stored trimmed, and "Untitled" when it is left empty', async () => {
  const s = await open('', 'Home', true);
  try {
    const { page } = s;
    await page.click('#pageTitle');
    await page.keyboard.press('End');
    await page.keyboard.type(' page ');
    assert.equal((await homeRecord(page)).title, 'Home page');
    assert.equal((await h.pageState(page)).status, 'Saving…');
    assert.deepEqual((await h.pageState(page)).crumbs, ['Home'], 'breadcrumbs wait for the next render');

    await page.keyboard.press('Control+A');
    await page.keyboard.press('Backspace');
    assert.equal((await homeRecord(page)).title, 'Untitled');
    assert.equal((await h.pageState(page)).title.trim(), '', 'the element keeps what was typed');
    await page.keyboard.type('   ');
    assert.equal((await homeRecord(page)).title, 'Untitled');

    await page.keyboard.press('Control+A');
    await page.keyboard.type('one');
    await page.keyboard.press('Shift+Enter');
    await page.keyboard.type('two ');
    assert.equal((await homeRecord(page)).title, 'one\ntwo');

    // Cleared again: the next render shows "Untitled" in title and breadcrumb.
    await page.keyboard.press('Control+A');
    await page.keyboard.press('Backspace');
    await page.evaluate(() => render());
    const state = await h.pageState(page);
    assert.equal(state.title, 'Untitled');
    assert.deepEqual(state.crumbs, ['Untitled']);
  } finally {
    await s.close();
  }
});

test('typing in the body copies its HTML into the current page and schedules the save', async () => {
  const s = await open('<p>first</p>', 'Home', true);
  try {
    const { page } = s;
    await page.click('#editor p');
    await page.keyboard.press('End');
    await page.keyboard.type(' more');
    assert.equal((await homeRecord(page)).content, '<p>first more</p>');
    assert.equal((await h.pageState(page)).status, 'Saving…');
    await page.clock.runFor(400);
    await h.waitFor(page, () => JSON.parse(localStorage.getItem('zephyrlume_data_v1')).pages.home.content === '<p>first more</p>',
      undefined, { what: 'autosave' });
  } finally {
    await s.close();
  }
});

test('input while a page is being made is not copied', async () => {
  const s = await open('<p>first</p>');
  try {
    const { page } = s;
    await page.evaluate(() => { creatingLink = true; });
    await page.click('#editor p');
    await page.keyboard.type('ignored');
    assert.equal((await homeRecord(page)).content, '<p>first</p>');
    await page.evaluate(() => { creatingLink = false; });
  } finally {
    await s.close();
  }
});

test('heading buttons set the block kind, B and I toggle', async () => {
  const s = await open('<div>word here</div>');
  try {
    const { page } = s;
    const button = label => page.click(`#toolbar button:has-text("${label}")`);
    const box = await h.wordBox(page, '#editor', 'word');
    await page.mouse.dblclick(box.x, box.y);
    await button('B');
    assert.equal((await homeRecord(page)).content, '<div><b>word</b> here</div>');
    await button('B');
    assert.equal((await homeRecord(page)).content, '<div>word here</div>');
    await button('I');
    assert.equal((await homeRecord(page)).content, '<div><i>word</i> here</div>');
    await button('I');
    assert.equal((await homeRecord(page)).content, '<div>word here</div>');

    await button('H2');
    assert.equal((await homeRecord(page)).content, '<h2>word here</h2>');
    await button('H2');
    assert.equal((await homeRecord(page)).content, '<h2>word here</h2>', 'H2 twice stays a heading');
    await button('H1');
    assert.equal((await homeRecord(page)).content, '<h1>word here</h1>');
    await button('H3');
    assert.equal((await homeRecord(page)).content, '<h3>word here</h3>');
    assert.equal(await page.evaluate(() => getComputedStyle(document.querySelector('#editor h3')).fontSize), '20.8px');
  } finally {
    await s.close();
  }
});

test('with the caret in the title a toolbar button acts on the body', async () => {
  const s = await open('<div>body text</div>', 'Title text');
  try {
    const { page } = s;
    await page.click('#pageTitle');
    await page.click('#toolbar button:has-text("H1")');
    const record = await homeRecord(page);
    assert.equal(record.title, 'Title text');
    assert.equal(await page.evaluate(() => document.getElementById('pageTitle').innerHTML), 'Title text');
    assert.equal(record.content, '<h1>body text</h1>');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'editor');
  } finally {
    await s.close();
  }
});

test('a link word is one unit: the caret skips it and Backspace removes it whole', async () => {
  const s = await open('ab <span class="link-word pulse" data-id="a" contenteditable="false">Alpha</span> cd');
  try {
    const { page } = s;
    // Caret right before "cd", then delete back over the blank and the link word.
    const box = await h.wordBox(page, '#editor', 'cd');
    await page.mouse.click(box.left + 0.5, box.y);
    await page.keyboard.press('Backspace');
    assert.match((await homeRecord(page)).content, /Alpha<\/span>cd$/);
    await page.keyboard.press('Backspace');
    assert.equal((await homeRecord(page)).content, 'ab cd', 'removed whole, no letter left behind');
  } finally {
    await s.close();
  }
});
