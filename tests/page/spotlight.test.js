'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const h = require('./harness');
const v = require('./views-helpers');

let browser;
before(async () => { browser = await h.launch(); });
after(async () => { await browser.close(); });

const VIEWPORT = { width: 1000, height: 700 };

test('the corner radius steps at a larger side of 120 and 260', async () => {
  const s = await h.openPage(browser, { storage: h.TOURS_SEEN });
  try {
    const cases = [
      [119, 10, 12], [10, 119, 12], [120, 0, 18], [0, 120, 18], [259, 259, 18],
      [260, 1, 24], [1, 260, 24], [32, 32, 12], [260, 120, 24], [119.5, 0, 12],
    ];
    const got = await s.page.evaluate(list => list.map(([w, hh]) => computeRadius(w, hh)), cases);
    assert.deepEqual(got, cases.map(c => c[2]));
  } finally {
    await s.close();
  }
});

test('the tooltip goes below or above the box and keeps 12 px from the side edges', async () => {
  const s = await h.openPage(browser, { storage: h.TOURS_SEEN, viewport: VIEWPORT });
  try {
    // Window 1000 x 700. Tooltip of w x h (default 200 x 100).
    const cases = [
      { what: 'more room below', rect: [50, 400, 100, 40], top: 98, left: 350 },
      { what: 'more room above', rect: [600, 400, 100, 40], top: 492, left: 350 },
      { what: 'equal room: above', rect: [330, 400, 100, 40], top: 222, left: 350 },
      { what: 'equal room, above too near the top: below', rect: [50, 400, 100, 600], top: 658, left: 350 },
      { what: 'above would start at 8 exactly', rect: [116, 400, 100, 468], top: 8, left: 350 },
      { what: 'above would start at 7: below', rect: [115, 400, 100, 470], top: 593, left: 350 },
      { what: 'near the left edge', rect: [50, 0, 40, 40], top: 98, left: 12 },
      { what: 'near the right edge', rect: [50, 980, 20, 40], top: 98, left: 788 },
      { what: 'outside the window to the left', rect: [300, -266, 252, 30], top: 338, left: 12 },
      { what: 'wider than the window less 24: right edge wins', rect: [50, 400, 100, 40], w: 990, top: 98, left: -2 },
      { what: 'fractions stay', rect: [50.5, 400.25, 100, 40], top: 98.5, left: 350.25 },
    ];
    const got = await s.page.evaluate(list => {
      spotlightOverlay.classList.add('active');
      spotlightTooltip.style.maxWidth = 'none';
      return list.map(c => {
        spotlightTooltip.style.width = (c.w || 200) + 'px';
        spotlightTooltip.style.height = (c.hh || 100) + 'px';
        const [top, left, width, height] = c.rect;
        positionTooltip({ top, left, width, height });
        return { top: parseFloat(spotlightTooltip.style.top), left: parseFloat(spotlightTooltip.style.left) };
      });
    }, cases);
    cases.forEach((c, i) => assert.deepEqual(got[i], { top: c.top, left: c.left }, c.what));
  } finally {
    await s.close();
  }
});

test('a step whose selector matches nothing gets the centred box with its text and buttons', async () => {
  const s = await h.openPage(browser, { storage: h.TOURS_SEEN, viewport: VIEWPORT, clock: true });
  try {
    const { page } = s;
    await page.evaluate(() => {
      onboardingMode = 'main';
      onboardingSteps = [{ id: 'lost', target: '#noSuchElement', text: '<strong>Lost.</strong><br>Still here.' }];
      onboardingIndex = 0;
      spotlightActive = true;
      showSpotlight();
    });
    const state = await v.spotlightState(page);
    assert.deepEqual(state.box, { top: 290, left: 370, width: 260, height: 120, radius: 24 });
    assert.equal(state.text, '<strong>Lost.</strong><br>Still here.');
    assert.equal(state.progress, '', 'a step without a label shows an empty one');
    assert.deepEqual(state.buttons, ['Skip', 'Finish'], 'a tour of one step');
    assert.equal(state.overlayShown, true);
    assert.equal(state.tooltipVisible, false, 'the tooltip fades in on the next frame');
    await page.clock.runFor(20);
    assert.equal((await v.spotlightState(page)).tooltipVisible, true);
  } finally {
    await s.close();
  }
});

test('the box lies over the target; after a scroll it follows 80 ms later', async () => {
  const s = await h.openPage(browser, { storage: h.TOURS_SEEN, viewport: VIEWPORT, clock: true });
  try {
    const { page } = s;
    await page.evaluate(() => { editor.style.minHeight = '2000px'; });
    await page.evaluate(() => { startOnboardingMain(); onboardingIndex = 3; showSpotlight(); });
    const rect = () => page.evaluate(() => {
      const r = editor.getBoundingClientRect();
      return { top: r.top, left: r.left, width: r.width, height: r.height };
    });
    const boxOf = async () => {
      const b = (await v.spotlightState(page)).box;
      return { top: b.top, left: b.left, width: b.width, height: b.height };
    };
    assert.deepEqual(await boxOf(), await rect());
    await page.clock.runFor(20);

    await page.mouse.move(500, 400);
    await page.mouse.wheel(0, 300);
    // Smooth scrolling is off in the test browser: the first scroll event
    // is the whole scroll, and its handler hides the tooltip.
    await h.waitFor(page, () => scrollY > 0 && !spotlightTooltip.classList.contains('visible'), undefined,
      { what: 'the document to scroll and the scroll handler to run' });
    const scrolled = await rect();
    const state = await v.spotlightState(page);
    assert.equal(state.tooltipVisible, false, 'the tooltip fades out at once');
    assert.notEqual(state.box.top, scrolled.top, 'the box stays until the pending show');
    await page.clock.runFor(80);
    assert.deepEqual(await boxOf(), scrolled);
    await page.clock.runFor(20);
    assert.equal((await v.spotlightState(page)).tooltipVisible, true);
  } finally {
    await s.close();
  }
});

test('while shown the overlay takes the clicks: the highlighted target gets none, an open panel closes', async () => {
  const s = await h.openPage(browser, { storage: h.TOURS_SEEN, viewport: VIEWPORT, clock: true });
  try {
    const { page } = s;
    await page.evaluate(() => { startOnboardingMain(); onboardingIndex = 4; showSpotlight(); });
    const target = await page.evaluate(() => {
      const r = document.getElementById('hamburger').getBoundingClientRect();
      return { x: r.left + r.width / 2, y: r.top + r.height / 2 };
    });
    await page.mouse.click(target.x, target.y);
    assert.equal((await h.pageState(page)).panelOpen, false, 'the hamburger got no click');

    await page.evaluate(() => slidePanel.classList.add('open'));
    await page.mouse.click(900, 600);
    assert.equal((await h.pageState(page)).panelOpen, false, 'the click on the overlay closed the panel');
    assert.equal((await v.spotlightState(page)).active, true);
  } finally {
    await s.close();
  }
});

test('Finish or Skip within 80 ms of a step change, a resize or a scroll keeps the tour hidden', async () => {
  const s = await h.openPage(browser, { native: h.createNativeDouble(h.TOURS_SEEN), viewport: VIEWPORT, clock: true });
  try {
    const { page } = s;
    const cases = [
      // Back from the last step leaves Finish on screen until the pending show.
      { what: 'Back, then Finish', start: 6, act: async () => { await page.click('#spotlightBack'); }, press: '#spotlightFinish' },
      { what: 'Next, then Skip', start: 0, act: async () => { await page.click('#spotlightNext'); }, press: '#spotlightSkip' },
      { what: 'resize, then Finish', start: 6, act: async () => { await page.setViewportSize({ width: 900, height: 650 }); }, press: '#spotlightFinish' },
      { what: 'scroll, then Skip', start: 2, act: async () => { await page.mouse.move(500, 300); await page.mouse.wheel(0, 200); await h.waitFor(page, () => scrollY > 0); }, press: '#spotlightSkip' },
    ];
    await page.evaluate(() => { editor.style.minHeight = '2000px'; });
    for (const c of cases) {
      await page.evaluate(start => { scrollTo(0, 0); startOnboardingMain(); onboardingIndex = start; showSpotlight(); }, c.start);
      await page.clock.runFor(200);
      await page.evaluate(() => { window.shows = 0; const original = applySpotlight; applySpotlight = step => { window.shows += 1; original(step); }; window.restoreApply = () => { applySpotlight = original; }; });
      await c.act();
      await page.click(c.press);
      await page.clock.runFor(200);
      const state = await v.spotlightState(page);
      const shows = await page.evaluate(() => { window.restoreApply(); return window.shows; });
      assert.equal(state.active, false, c.what);
      assert.equal(state.overlayShown, false, c.what);
      assert.equal(state.tooltipVisible, false, c.what);
      assert.equal(shows, 0, `${c.what}: the late show draws nothing`);
    }
  } finally {
    await s.close();
  }
});
