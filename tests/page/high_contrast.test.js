'use strict';
// High contrast filters the whole page, and the fixed layers stay fixed to
// the window on a scrolled page.
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const h = require('./harness');
const v = require('./views-helpers');

let browser;
before(async () => { browser = await h.launch(); });
after(async () => { await browser.close(); });

const LONG_BODY = '<div>first line with a word</div>' + '<div>line</div>'.repeat(150) + '<div>last line with a target</div>';

// The layer's box against the window's, in window coordinates.
function box(page, selector) {
  return page.evaluate(sel => {
    const r = document.querySelector(sel).getBoundingClientRect();
    return { top: Math.round(r.top), left: Math.round(r.left), bottom: Math.round(r.bottom), right: Math.round(r.right),
      width: innerWidth, height: innerHeight };
  }, selector);
}

function assertInView(rect, what) {
  assert.ok(rect.top >= 0 && rect.bottom <= rect.height && rect.left >= 0 && rect.right <= rect.width,
    `${what} lies in the window: ${JSON.stringify(rect)}`);
}

// A real click where the element is now: Playwright's own click would first
// scroll the page to bring the element into view.
async function clickAt(page, selector) {
  const r = await box(page, selector);
  await page.mouse.click((r.left + r.right) / 2, (r.top + r.bottom) / 2);
}

// The layer's slide or fade has ended.
function settled(page, selector) {
  return h.waitFor(page, sel => document.querySelector(sel).getAnimations().length === 0, selector,
    { timeout: 20000, what: `${selector} to stop moving` });
}

test('with high contrast on a scrolled long page the panel, dialogs, spotlight and popup stay on the window', async () => {
  const pages = { home: h.record('home', 'Home', LONG_BODY) };
  const s = await h.openPage(browser, { storage: { [h.STORE_KEY]: h.notebook(pages), ...h.TOURS_SEEN } });
  try {
    const { page } = s;
    await v.openPanel(page);
    await page.click('#highContrast');
    await page.click('#closeSidebar');
    await settled(page, '#slidePanel');
    const filters = await page.evaluate(() => [getComputedStyle(document.documentElement).filter, getComputedStyle(document.body).filter]);
    assert.deepEqual(filters, ['contrast(1.2)', 'none'], 'the filter on the root, not on the body');

    await page.evaluate(() => window.scrollTo(0, document.documentElement.scrollHeight));
    await h.waitFor(page, () => window.scrollY > 1500, undefined, { timeout: 20000, what: 'the scroll' });

    // Side panel, with its close button and search box.
    await clickAt(page, '#hamburger');
    await settled(page, '#slidePanel');
    const panel = await box(page, '#slidePanel');
    assert.deepEqual([panel.top, panel.left, panel.bottom], [0, 0, panel.height], 'the side panel covers the window height');
    assertInView(await box(page, '#closeSidebar'), 'the close button');
    assertInView(await box(page, '#searchBox'), 'the search box');
    await clickAt(page, '#closeSidebar');
    await settled(page, '#slidePanel');

    // A dialog's backdrop covers the whole window, its box centred in it.
    await page.evaluate(() => helpModal.classList.add('open'));
    const backdrop = await box(page, '#helpModal');
    assert.deepEqual([backdrop.top, backdrop.left, backdrop.bottom, backdrop.right],
      [0, 0, backdrop.height, backdrop.width], 'the backdrop covers the window');
    assertInView(await box(page, '#helpModal .modal-content'), 'the dialog box');
    await clickAt(page, '#closeHelp');

    // The spotlight and its tooltip.
    await page.evaluate(() => startOnboardingMain());
    await h.waitFor(page, () => spotlightTooltip.classList.contains('visible'), undefined, { timeout: 20000, what: 'the tour' });
    await settled(page, '#spotlightTooltip');
    const overlay = await box(page, '#spotlightOverlay');
    assert.deepEqual([overlay.top, overlay.bottom], [0, overlay.height], 'the spotlight layer covers the window');
    assertInView(await box(page, '#spotlightTooltip'), 'the tour text');
    await clickAt(page, '#spotlightSkip');

    // The popup beside a double-clicked word.
    const word = await h.wordBox(page, '#editor', 'target');
    assertInView({ ...word, width: 1000, height: 700 }, 'the word');
    await page.mouse.dblclick(word.x, word.y);
    await h.waitFor(page, () => newPagePopup.style.display === 'block', undefined, { timeout: 20000, what: 'the popup' });
    const popup = await box(page, '#newPagePopup');
    assert.ok(Math.abs(popup.top - word.top) <= 1.5, `the popup at the word: ${JSON.stringify([popup, word])}`);
    assertInView(popup, 'the popup');
  } finally {
    await s.close();
  }
});
