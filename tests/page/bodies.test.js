'use strict';
// Page bodies come from the store or an imported file: they are shown as
// rich text, never as live parts of the page, and the page's own bodies go
// in exactly as they were stored.
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const h = require('./harness');

let browser;
before(async () => { browser = await h.launch(); });
after(async () => { await browser.close(); });

const PIXEL = 'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==';

// Each body with the text that must stay visible and a check, run in the
// page, that names what went wrong (or returns '').
const HOSTILE = [
  {
    name: 'a frame showing a page path',
    body: '<p>before</p><iframe src="/second"></iframe><p>after</p>',
    text: 'beforeafter',
    check: () => (document.querySelector('iframe') ? 'a frame is in the document' : ''),
  },
  {
    name: 'a frame given its document inline',
    body: '<iframe srcdoc="<p>inner</p>"></iframe>kept',
    text: 'kept',
    check: () => (document.querySelector('iframe') ? 'a frame is in the document' : ''),
  },
  {
    name: 'a meta refresh',
    body: '<meta http-equiv="refresh" content="0;url=/reloaded">text',
    text: 'text',
    check: () => (window.notReloaded !== true ? 'the page was reloaded'
      : editor.querySelector('meta') ? 'a meta element is in the body' : ''),
  },
  {
    name: 'an image named after a document method',
    body: `<p><img name="createElement" src="${PIXEL}"> picture</p>`,
    text: ' picture',
    check: () => (document.createElement !== Document.prototype.createElement ? 'document.createElement is shadowed'
      : !editor.querySelector('img') ? 'the image is gone' : ''),
  },
  {
    name: 'a form and its controls named after document members',
    body: '<form name="getElementById" action="/x"><input name="body" value="typed"><button>go</button>'
      + '<select><option>one</option></select><textarea>area</textarea></form>after the form',
    text: 'gooneareaafter the form',
    check: () => (document.getElementById !== Document.prototype.getElementById ? 'document.getElementById is shadowed'
      : editor.querySelector('form, input, button, select, textarea, option') ? 'a form control is in the body' : ''),
  },
  {
    name: "the dialogs' classes",
    body: '<div class="modal open">cover</div>',
    text: 'cover',
    check: () => {
      const cover = editor.querySelector('div');
      if (getComputedStyle(cover).position !== 'static') return 'the body element is ' + getComputedStyle(cover).position;
      return cover.hasAttribute('class') ? 'class kept: ' + cover.className : '';
    },
  },
  {
    name: "the spotlight's id",
    body: '<div id="spotlightOverlay" class="active">cover</div>',
    text: 'cover',
    check: () => {
      if (document.getElementById('spotlightOverlay') !== spotlightOverlay) return 'the id finds the body element';
      const cover = editor.querySelector('div');
      return getComputedStyle(cover).position !== 'static' ? 'the body element is ' + getComputedStyle(cover).position : '';
    },
  },
  {
    name: 'a covering style attribute on a body that is cleaned',
    body: '<b onclick="x"></b><div style="position:fixed;inset:0;z-index:99;background:#fff">cover</div>',
    text: 'cover',
    check: () => (editor.querySelector('[style]') ? 'a style attribute is kept'
      : getComputedStyle(editor.querySelector('div')).position !== 'static' ? 'the body element is positioned' : ''),
  },
  {
    name: 'svg with a script and a load handler',
    body: '<svg onload="window.hit = \'svg\'" width="20" height="20"><script>window.hit = \'script\'</script>'
      + '<circle cx="10" cy="10" r="5"></circle></svg> drawn',
    text: ' drawn',
    check: () => (window.hit ? 'ran: ' + window.hit
      : editor.querySelector('script') ? 'a script is in the body'
        : !editor.querySelector('svg circle') ? 'the drawing is gone' : ''),
  },
  {
    name: 'an image with an error handler',
    body: '<img src="data:," onerror="window.hit = \'img\'"> broken',
    text: ' broken',
    check: () => (window.hit ? 'ran: ' + window.hit : ''),
  },
  {
    name: 'a style sheet and a linked one',
    body: '<style>#slidePanel{display:none}</style><link rel="stylesheet" href="/sheet.css">styled',
    text: 'styled',
    check: () => (getComputedStyle(slidePanel).display !== 'flex' ? 'the body restyled the side panel'
      : document.querySelectorAll('style, link').length !== 1 ? 'a style element or link is in the document' : ''),
  },
  {
    name: 'a base address',
    body: '<base href="http://foreign.test/">based',
    text: 'based',
    check: () => (document.baseURI !== location.href ? 'the base address is ' + document.baseURI : ''),
  },
  {
    name: 'an object and an embed',
    body: '<object data="/inner"></object><embed src="/inner">embedded',
    text: 'embedded',
    check: () => (document.querySelector('object, embed') ? 'an object or embed is in the document' : ''),
  },
  {
    name: 'an element hidden in a noscript attribute',
    body: '<noscript><p title="</noscript><img name=querySelector src=x>"></p></noscript>shown',
    text: 'shown',
    check: () => (document.querySelector !== Document.prototype.querySelector ? 'document.querySelector is shadowed' : ''),
  },
  {
    name: 'javascript: links',
    body: '<span contenteditable="false"><a id="follow" href="javascript:window.hit=\'link\'">follow</a> '
      + '<a href=" java&#9;script:window.hit=\'hidden\'">hidden</a> '
      + '<svg width="60" height="20"><a href="javascript:window.hit=\'svg link\'"><text y="15">svg</text></a></svg></span>',
    text: 'follow hidden svg',
    click: ['follow', 'hidden', 'svg'],
    check: () => (window.hit ? 'ran: ' + window.hit
      : editor.querySelectorAll('a').length !== 3 ? 'the links are gone' : ''),
  },
];

async function open(body) {
  const pages = { home: h.record('home', 'Home', body, 1), other: h.record('other', 'Other', 'other body', 2) };
  const native = h.createNativeDouble({ [h.STORE_KEY]: h.notebook(pages), [h.PATH_KEY]: '["home"]', ...h.TOURS_SEEN });
  // The page's clock stands still unless a test moves it, so a slow machine
  // can neither hide the new-page popup before its click nor slip in a save.
  const s = await h.openPage(browser, { native, clock: true });
  await s.page.evaluate(() => { window.notReloaded = true; });
  return { ...s, native };
}

// A store write the page makes at its next autosave: a marker that comes
// after anything the page queued before it.
async function laterWrite(s) {
  await s.page.evaluate(() => scheduleSave());
  await h.runTimers(s.page, 1000);
}

test('hostile bodies are shown as rich text and do nothing else', async () => {
  for (const row of HOSTILE) {
    const s = await open(row.body);
    try {
      const { page } = s;
      for (const word of row.click || []) {
        const box = await h.wordBox(page, '#editor', word);
        assert.ok(box, `${row.name}: ${word} on the page`);
        await page.mouse.click(box.x, box.y);
      }
      await laterWrite(s);
      assert.equal(await page.evaluate(row.check), '', row.name);
      assert.equal(await page.evaluate(() => editor.textContent), row.text, row.name);
      assert.equal(page.frames().length, 1, `${row.name}: frames`);
      assert.deepEqual(s.pageErrors.map(String), [], row.name);
      // Showing the body saved the notebook, the body as it was stored.
      assert.equal(JSON.parse(s.native.store.get(h.STORE_KEY)).pages.home.content, row.body, row.name);
      // Rendering and both exports still work.
      await page.evaluate(() => go('other'));
      assert.equal((await h.pageState(page)).title, 'Other', row.name);
      await page.evaluate(() => go('home'));
      assert.deepEqual((await h.pageState(page)).crumbs, ['Home'], row.name);
      for (const [button, file] of [['exportBtn', 'quorvane.json'], ['exportMd', 'Home.md']]) {
        const download = page.waitForEvent('download');
        await page.evaluate(id => document.getElementById(id).click(), button);
        assert.equal((await download).suggestedFilename(), file, row.name);
      }
    } finally {
      await s.close();
    }
  }
});

test('an edit of a cleaned body stores what is shown', async () => {
  const body = '<div class="modal open" id="x" onclick="window.hit=1">cover</div>';
  const s = await open(body);
  try {
    const { page } = s;
    await page.click('#editor');
    await page.keyboard.press('End');
    await page.keyboard.type('ed');
    await laterWrite(s);
    assert.equal(JSON.parse(s.native.store.get(h.STORE_KEY)).pages.home.content, '<div>covered</div>');
  } finally {
    await s.close();
  }
});

// Bodies holding elements that are taken out for what they do, with the
// words that stay of them (shared with the host's test).
const WORDS_KEPT = require('../host/body_words.json');

test('the words of removed elements stay shown, searched and stored after one key', async () => {
  for (const { body, words } of WORDS_KEPT) {
    const s = await open(body);
    try {
      const { page } = s;
      const shown = await page.evaluate(() => ({
        text: editor.textContent,
        strip: strip(data.pages.home.content),
        controls: editor.querySelectorAll('form,fieldset,button,select,optgroup,option,output,object,textarea,'
          + 'script,style,noscript,template,iframe,embed,datalist,input,keygen').length,
      }));
      assert.deepEqual(shown, { text: words, strip: words, controls: 0 }, body);
      await page.focus('#editor');
      await page.keyboard.press('Control+End');
      await page.keyboard.type('Z');
      await laterWrite(s);
      const stored = JSON.parse(s.native.store.get(h.STORE_KEY)).pages.home.content;
      assert.equal(await page.evaluate(html => strip(html), stored), words + 'Z', `${body}: stored ${stored}`);
      assert.equal(await page.evaluate(() => editor.textContent), words + 'Z', body);
      // Search finds the words (a query spans title and body).
      await page.fill('#searchBox', 'Home ' + words.split(' ')[0]);
      assert.deepEqual(await page.evaluate(() => Array.from(searchResults.querySelectorAll('strong'), e => e.textContent)),
        ['Home'], body);
    } finally {
      await s.close();
    }
  }
});

// Bodies as the page's own editing writes them.
const OWN = [
  '',
  'plain words',
  'a &amp; b &lt;c&gt; &nbsp;d',
  '<b>bold</b> and <i>italic</i>',
  '<h1>Head</h1><h2>Sub</h2><h3>Small</h3>',
  '<div>line one</div><div><br></div><div>line three</div>',
  '<p>para</p>first<br>second',
  'to <span class="link-word pulse" data-id="p1" contenteditable="false">word</span> after',
  '<span class="link-word pulse" data-id="p1" contenteditable="false" '
    + 'style="text-decoration: underline dotted; color: var(--accent); cursor: pointer;">word</span>&nbsp;',
  '<span class="pulse link-word" data-id="p1" contenteditable="false">word</span>',
];

// What render puts into the editor, as text, in order.
async function watchInsertions(page) {
  await page.evaluate(() => {
    window.inserted = [];
    const inner = Object.getOwnPropertyDescriptor(Element.prototype, 'innerHTML');
    Object.defineProperty(editor, 'innerHTML', {
      configurable: true,
      get() { return inner.get.call(this); },
      set(value) { window.inserted.push(value); inner.set.call(this, value); },
    });
    const replace = editor.replaceChildren;
    editor.replaceChildren = function (...nodes) { window.inserted.push('(nodes)'); return replace.apply(this, nodes); };
  });
}

test("the page's own bodies go into the editor as the very text stored, and stay stored as they were", async () => {
  for (const body of OWN) {
    const s = await open(body);
    try {
      const { page } = s;
      await watchInsertions(page);
      await page.evaluate(() => render());
      assert.deepEqual(await page.evaluate(() => window.inserted), [body], body);
      const shown = s.consoleLines.filter(l => l.text.startsWith('Editor content after render:'));
      assert.equal(shown[shown.length - 1].text, 'Editor content after render: ' + body);
      await laterWrite(s);
      assert.equal(JSON.parse(s.native.store.get(h.STORE_KEY)).pages.home.content, body);
    } finally {
      await s.close();
    }
  }
});

test('a body typed with the keyboard and the toolbar is shown again exactly as stored', async () => {
  const s = await open('');
  try {
    const { page } = s;
    await page.click('#editor');
    await page.keyboard.type('alpha beta');
    await page.keyboard.press('Enter');
    await page.click('#toolbar button[data-val="<H1>"]');
    await page.keyboard.type('Heading');
    await page.keyboard.press('Enter');
    await page.click('#toolbar button[data-cmd="bold"]');
    await page.keyboard.type('bold');
    await page.click('#toolbar button[data-cmd="bold"]');
    await page.click('#toolbar button[data-cmd="italic"]');
    await page.keyboard.type(' slanted & <marked>');
    const box = await h.wordBox(page, '#editor', 'beta');
    await page.mouse.dblclick(box.x, box.y);
    await h.waitFor(page, () => document.getElementById('newPagePopup').style.display === 'block', undefined,
      { timeout: 20000, what: 'the new-page popup' });
    await page.click('#newPagePopup');
    await h.waitFor(page, () => !creatingLink && current !== 'home', undefined, { timeout: 20000, what: 'the new page' });
    await page.click('#crumbs .crumb[data-index="0"]');
    // An edit after the render stores the link word with its style attribute.
    await page.click('#editor h1');
    await page.keyboard.press('End');
    await page.keyboard.type('!');
    await laterWrite(s);
    const stored = JSON.parse(s.native.store.get(h.STORE_KEY)).pages.home.content;
    assert.match(stored, /<h1>Heading!<\/h1>/);
    assert.match(stored, /<span class="link-word pulse" data-id="p\d+" contenteditable="false" style="[^"]+">beta<\/span>/);
    assert.match(stored, /<b>bold<\/b>/);
    assert.match(stored, /<i>.*slanted &amp; &lt;marked&gt;<\/i>/);

    await watchInsertions(page);
    await page.evaluate(() => render());
    assert.deepEqual(await page.evaluate(() => window.inserted), [stored]);
    assert.equal(await page.evaluate(() => editor.innerHTML), stored);
    // The next start shows the new page, the trail's last; back to home.
    await page.reload();
    await h.waitForStartup(page);
    await page.evaluate(() => go('home'));
    const shown = s.consoleLines.filter(l => l.text.startsWith('Editor content after render:'));
    assert.equal(shown[shown.length - 1].text, 'Editor content after render: ' + stored, 'after a reload');
  } finally {
    await s.close();
  }
});

test('the page does not start inside a frame', async () => {
  const s = await open('home body');
  try {
    const { page, native } = s;
    // The top page's own first autosave is written first, so that it cannot
    // fall into the calls watched below.
    await laterWrite(s);
    const mark = native.calls.length;
    await page.evaluate(() => new Promise(resolve => {
      const frame = document.createElement('iframe');
      frame.src = '/framed';
      frame.addEventListener('load', resolve, { once: true });
      document.body.appendChild(frame);
    }));
    // Answers come in the order of the calls; the frame's first read would
    // have been sent before this one.
    await page.evaluate(() => __NATIVE__.invoke('get_store', { key: 'marker' }));
    const frame = page.frames().find(f => f !== page.mainFrame());
    assert.ok(frame, 'the frame loaded');
    assert.equal(await frame.evaluate(() => document.getElementById('crumbs').childElementCount), 0, 'nothing rendered in the frame');
    assert.deepEqual(native.calls.slice(mark).map(c => `${c.name} ${c.key}`), ['get_store marker'], 'no store call from the frame');
  } finally {
    await s.close();
  }
});
