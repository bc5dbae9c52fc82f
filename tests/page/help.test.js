'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const h = require('./harness');
const v = require('./views-helpers');

let browser;
before(async () => { browser = await h.launch(); });
after(async () => { await browser.close(); });

const PARAGRAPHS = [
  '<strong>Create a new page:</strong><br>Double-tap on mobile or double-click on desktop any word in the editor to highlight it, then click the "📄 New Page" popup that appears beside it. A new page will be created and opened instantly.',
  '<strong>Follow links:</strong><br>Click any dotted-underlined word to jump to that page.',
  '<strong>Breadcrumb navigation:</strong><br>Click any breadcrumb above the editor to jump back through your navigation history.',
  '<strong>Search:</strong><br>Open the side panel and type in the search box to find pages instantly.',
  '<strong>Backlinks &amp; Orphans:</strong><br>Backlinks show pages that link to the current one. Orphans are pages with no incoming links.',
  '<strong>Autosave:</strong><br>Your work saves automatically as you type.',
  '<strong>Export as JSON:</strong><br>Use <em>Export</em> to save all your pages as a backup file you can re-import later.',
  '<strong>Export as Markdown:</strong><br>Use <em>Export as Markdown</em> in the side panel to save the current page as a plain-text <code>.md</code> file you can open in any writing app.',
];

const isOpen = page => page.evaluate(() => helpModal.classList.contains('open'));

async function openHelp(page) {
  await v.openPanel(page);
  await page.click('#helpBtn');
  assert.equal(await isOpen(page), true);
}

test('the help dialog holds its heading, eight paragraphs and two buttons in order', async () => {
  const s = await h.openPage(browser, { storage: h.TOURS_SEEN });
  try {
    const content = await s.page.evaluate(() => {
      const box = helpModal.querySelector('.modal-content');
      return {
        boxes: helpModal.children.length,
        tags: Array.from(box.children).map(e => e.tagName),
        heading: box.querySelector('h2').textContent,
        paragraphs: Array.from(box.querySelectorAll('p')).map(p => p.innerHTML),
        buttons: Array.from(box.querySelectorAll('button')).map(b => [b.id, b.textContent, b.className]),
        fifth: box.querySelectorAll('p strong')[4].textContent,
      };
    });
    assert.equal(content.boxes, 1);
    assert.deepEqual(content.tags, ['H2', 'P', 'P', 'P', 'P', 'P', 'P', 'P', 'P', 'BUTTON', 'BUTTON']);
    assert.equal(content.heading, 'How to Use Zephyr Lume');
    assert.deepEqual(content.paragraphs, PARAGRAPHS);
    assert.deepEqual(content.buttons, [['showOnboardingAgain', 'Show onboarding again', ''], ['closeHelp', 'Close', 'primary']]);
    assert.equal(content.fifth, 'Backlinks & Orphans:');
  } finally {
    await s.close();
  }
});

test('the dialog closes on its backdrop and by Close, not on its content nor by Escape, and keeps the focus', async () => {
  const s = await h.openPage(browser, { storage: h.TOURS_SEEN });
  try {
    const { page } = s;
    await openHelp(page);
    assert.equal(await page.evaluate(() => document.activeElement.id), 'helpBtn', 'opening does not move the focus');
    assert.equal((await h.pageState(page)).panelOpen, true, 'the panel stays open behind the dialog');

    await page.click('#helpModal h2');
    assert.equal(await isOpen(page), true, 'heading');
    assert.equal((await h.pageState(page)).panelOpen, false, 'a click in the dialog closes the panel behind it');
    await page.click('#helpModal p:nth-of-type(3)');
    assert.equal(await isOpen(page), true, 'paragraph');
    const box = await page.evaluate(() => {
      const r = helpModal.querySelector('.modal-content').getBoundingClientRect();
      return { left: r.left, top: r.top, right: r.right, bottom: r.bottom };
    });
    await page.mouse.click(box.right - 4, box.top + 4);
    assert.equal(await isOpen(page), true, 'the box\'s empty corner');
    await page.keyboard.press('Escape');
    assert.equal(await isOpen(page), true, 'Escape');

    await page.mouse.click(box.left - 10, box.top + 20);
    assert.equal(await isOpen(page), false, 'backdrop');

    await openHelp(page);
    await page.click('#closeHelp');
    assert.equal(await isOpen(page), false, 'Close');
    assert.equal((await h.pageState(page)).panelOpen, false);
  } finally {
    await s.close();
  }
});

test('"Show onboarding again" closes the dialog and shows the welcome step at once, though the tour was seen', async () => {
  const native = h.createNativeDouble(h.TOURS_SEEN);
  const s = await h.openPage(browser, { native });
  try {
    const { page } = s;
    await openHelp(page);
    await page.click('#showOnboardingAgain');
    assert.equal(await isOpen(page), false);
    const state = await v.spotlightState(page);
    assert.equal(state.overlayShown, true);
    assert.equal(state.mode, 'main');
    assert.equal(state.index, 0);
    assert.match(state.text, /^<strong>Welcome to Quorvane\.<\/strong>/);
    await h.waitFor(page, () => spotlightTooltip.classList.contains('visible'));
    await page.click('#spotlightSkip');
    await h.bridgeDrained(page);
    assert.equal(native.writes(h.ONBOARDING_KEY).length, 1, 'skipping it writes the flag again');
  } finally {
    await s.close();
  }
});

test('"?" with the dialog open starts the tour above it, and the dialog is still open after the tour', async () => {
  const s = await h.openPage(browser, { storage: h.TOURS_SEEN });
  try {
    const { page } = s;
    await openHelp(page);
    await page.keyboard.press('?');
    const topmost = await page.evaluate(() => document.elementFromPoint(innerWidth / 2, innerHeight / 2).closest('#spotlightOverlay') !== null);
    assert.equal(topmost, true, 'the spotlight lies above the dialog');
    await h.waitFor(page, () => spotlightTooltip.classList.contains('visible'));
    await page.click('#spotlightSkip');
    assert.equal(await isOpen(page), true);
  } finally {
    await s.close();
  }
});

test('in a low window the box scrolls inside itself with the buttons after the last paragraph', async () => {
  const s = await h.openPage(browser, { storage: h.TOURS_SEEN, viewport: { width: 1000, height: 500 } });
  try {
    const { page } = s;
    await page.evaluate(() => helpModal.classList.add('open'));
    const layout = await page.evaluate(() => {
      const box = helpModal.querySelector('.modal-content');
      const last = box.querySelectorAll('p')[7].getBoundingClientRect();
      const close = document.getElementById('closeHelp').getBoundingClientRect();
      return { scrolls: box.scrollHeight > box.clientHeight, height: box.getBoundingClientRect().height, after: close.top >= last.bottom };
    });
    assert.equal(layout.scrolls, true);
    assert.ok(layout.height <= 350 + 0.5, `at most 70% of the window: ${layout.height}`);
    assert.equal(layout.after, true);
    await page.click('#closeHelp');
    assert.equal(await isOpen(page), false, 'Close is reached by scrolling the box');
  } finally {
    await s.close();
  }
});
