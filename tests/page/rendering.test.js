'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const h = require('./harness');

let browser;
before(async () => { browser = await h.launch(); });
after(async () => { await browser.close(); });

const PAGES = {
  home: h.record('home', 'Home', 'to <span class="link-word pulse" data-id="a" contenteditable="false">Alpha</span> and more', 1),
  a: h.record('a', 'Alpha', 'alpha body', 2),
  b: h.record('b', 'Beta', 'beta body', 3),
  c: h.record('c', '', 'no title', 4),
};

async function openWithTrail(trail, native) {
  native = native || h.createNativeDouble({ [h.STORE_KEY]: h.notebook(PAGES), [h.PATH_KEY]: JSON.stringify(trail), ...h.TOURS_SEEN });
  const s = await h.openPage(browser, { native, clock: true });
  await s.page.clock.runFor(1000);
  await h.bridgeDrained(s.page);
  native.clearCalls();
  return { ...s, native };
}

test('go follows the trail rule, saves before leaving and writes the trail once the page is shown', async () => {
  const cases = [
    { name: 'a page in the trail', trail: ['home', 'a', 'b'], to: 'a', path: ['home', 'a'] },
    { name: 'the first page', trail: ['home', 'a', 'b'], to: 'home', path: ['home'] },
    { name: 'the current page', trail: ['home', 'a'], to: 'a', path: ['home', 'a'] },
    { name: 'a new page', trail: ['home', 'a'], to: 'b', path: ['home', 'a', 'b'] },
  ];
  for (const c of cases) {
    const s = await openWithTrail(c.trail);
    try {
      const { page, native } = s;
      const left = c.trail[c.trail.length - 1];
      await page.evaluate(id => go(id), c.to);
      const state = await h.pageState(page);
      assert.deepEqual(state.path, c.path, c.name);
      assert.equal(state.current, c.to);
      assert.equal(state.title, PAGES[c.to].title || '');
      assert.equal(state.editorHtml.includes(PAGES[c.to].content.slice(0, 5)), true);
      const writes = native.writes();
      assert.deepEqual(writes.map(w => w.key), [h.STORE_KEY, h.PATH_KEY], c.name);
      const beforeLeaving = JSON.parse(writes[0].value);
      const now = await page.evaluate(() => Date.now());
      assert.equal(beforeLeaving.pages[left].updated, now, 'the page left is stamped');
      assert.equal(writes[1].value, JSON.stringify(c.path));
      assert.equal(native.store.get(h.PATH_KEY), JSON.stringify(c.path));

      // The render's autosave writes a second time, stamping the page shown.
      await page.clock.runFor(400);
      await h.bridgeDrained(page);
      const second = native.writes(h.STORE_KEY);
      assert.equal(second.length, 2, c.name);
      assert.equal(JSON.parse(second[1].value).pages[c.to].updated, now + 400);
    } finally {
      await s.close();
    }
  }
});

test('go to an empty or unknown id changes and writes nothing', async () => {
  const s = await openWithTrail(['home', 'a']);
  try {
    for (const id of ['', 'nope', 'constructor', '__proto__', null, undefined]) {
      await s.page.evaluate(v => go(v), id);
    }
    await s.page.clock.runFor(1000);
    await h.bridgeDrained(s.page);
    assert.deepEqual((await h.pageState(s.page)).path, ['home', 'a']);
    assert.equal(s.native.writes().length, 0);
  } finally {
    await s.close();
  }
});

test('breadcrumbs show the trail as text, and a click cuts it without writing the trail', async () => {
  const s = await openWithTrail(['home', 'a', 'c', 'b']);
  try {
    const { page, native } = s;
    let state = await h.pageState(page);
    assert.equal(state.crumbsText, 'Home / Alpha / Untitled / Beta');
    const attrs = await page.evaluate(() => Array.from(document.querySelectorAll('#crumbs .crumb'))
      .map(c => [c.getAttribute('data-id'), c.getAttribute('data-index'), c.className]));
    assert.deepEqual(attrs, [['home', '0', 'crumb'], ['a', '1', 'crumb'], ['c', '2', 'crumb'], ['b', '3', 'crumb current']]);

    await page.click('#crumbs .crumb[data-index="1"]');
    state = await h.pageState(page);
    assert.deepEqual(state.path, ['home', 'a']);
    assert.equal(state.title, 'Alpha');
    assert.equal(state.status, 'Saving…');
    await page.clock.runFor(400);
    await h.bridgeDrained(page);
    assert.deepEqual(native.writes().map(w => w.key), [h.STORE_KEY], 'only the autosave writes');
    assert.equal(native.store.get(h.PATH_KEY), JSON.stringify(['home', 'a', 'c', 'b']));

    // A click on the last breadcrumb renders the current page again.
    native.clearCalls();
    await page.evaluate(() => { document.getElementById('editor').innerHTML = 'scribbled'; });
    await page.click('#crumbs .crumb.current');
    assert.equal((await h.pageState(page)).editorHtml, 'alpha body');
    await page.clock.runFor(400);
    await h.bridgeDrained(page);
    assert.equal(native.writes(h.STORE_KEY).length, 1);

    // A restart before the next go shows the last page of the stored, longer trail.
    await page.reload();
    await h.waitForStartup(page);
    state = await h.pageState(page);
    assert.deepEqual(state.path, ['home', 'a', 'c', 'b']);
    assert.equal(state.title, 'Beta');
  } finally {
    await s.close();
  }
});

test('titles of markup characters show exactly those characters', async () => {
  const title = '<b>Tom & "Jerry"</b> \'&amp;\' <img src=x onerror=alert(1)>';
  const pages = { home: h.record('home', title, '<span class="link-word pulse" data-id="x" contenteditable="false">go</span>'), x: h.record('x', '<i>x</i>', '') };
  const s = await h.openPage(browser, { storage: { [h.STORE_KEY]: h.notebook(pages), ...h.TOURS_SEEN } });
  try {
    const { page } = s;
    let state = await h.pageState(page);
    assert.equal(state.title, title);
    assert.deepEqual(state.crumbs, [title]);
    assert.equal(await page.evaluate(() => document.querySelectorAll('#pageTitle *, #crumbs img, #crumbs b').length), 0);
    await page.click('#editor .link-word');
    await h.waitFor(page, () => current === 'x');
    state = await h.pageState(page);
    assert.deepEqual(state.crumbs, [title, '<i>x</i>']);
    assert.equal(state.title, '<i>x</i>');
  } finally {
    await s.close();
  }
});

test('a title with a line feed shows as two lines', async () => {
  const pages = { home: h.record('home', 'first\nsecond', '') };
  const s = await h.openPage(browser, { storage: { [h.STORE_KEY]: h.notebook(pages), ...h.TOURS_SEEN } });
  try {
    const lines = await s.page.evaluate(() => {
      const el = document.getElementById('pageTitle');
      return { text: el.innerText, breaks: el.querySelectorAll('br').length };
    });
    assert.deepEqual(lines, { text: 'first\nsecond', breaks: 1 });
  } finally {
    await s.close();
  }
});

test('failed writes during go show their texts and the navigation still happens', async () => {
  const s = await openWithTrail(['home']);
  try {
    const { page, native } = s;
    native.reject('set_store', h.PATH_KEY, 'attempt to write a readonly database', 1);
    await page.evaluate(() => go('a'));
    let state = await h.pageState(page);
    assert.equal(state.current, 'a');
    assert.equal(state.status, 'Path save failed: attempt to write a readonly database');
    assert.ok(s.consoleLines.some(l => l.type === 'error' && l.text.startsWith('Path save failed')));
    assert.equal(native.store.get(h.PATH_KEY), '["home"]', 'stored trail keeps its previous value');

    native.reject('set_store', h.STORE_KEY, 'disk I/O error', 1);
    await page.evaluate(() => go('b'));
    state = await h.pageState(page);
    assert.equal(state.current, 'b');
    // The save's failure shows first; the render's "Saving…" follows at once.
    assert.ok(s.consoleLines.some(l => l.type === 'error' && l.text.startsWith('Save failed')));
    assert.equal(state.status, 'Saving…');
  } finally {
    await s.close();
  }
});

test('render writes its console lines and binds link words', async () => {
  const s = await openWithTrail(['home']);
  try {
    const lines = s.consoleLines.map(l => l.text);
    assert.ok(lines.includes('Rendering page: home'));
    assert.ok(lines.some(l => l.startsWith('Page data:')));
    assert.ok(lines.some(l => l.startsWith('Editor content after render:') && l.includes('link-word')));
    const style = await s.page.evaluate(() => {
      const link = document.querySelector('#editor .link-word');
      return [link.style.textDecoration, link.style.color, link.style.cursor, link.getAttribute('contenteditable')];
    });
    assert.deepEqual(style, ['underline dotted', 'var(--accent)', 'pointer', 'false']);
    await s.page.click('#editor .link-word');
    await h.waitFor(s.page, () => current === 'a');
    assert.deepEqual((await h.pageState(s.page)).path, ['home', 'a']);
  } finally {
    await s.close();
  }
});
