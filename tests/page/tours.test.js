'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const h = require('./harness');
const v = require('./views-helpers');

let browser;
before(async () => { browser = await h.launch(); });
after(async () => { await browser.close(); });

const MAIN = [
  ['<strong>Welcome to Quorvane.</strong><br>Capture ideas, link them together, and watch your thinking turn into a living map.', 'Step 1 of 6', ['Skip', 'Next']],
  ['<strong>Create pages instantly.</strong><br>Double-click or double-tap text in the editor to create new pages from your selections.', 'Step 2 of 6', ['Back', 'Skip', 'Next']],
  ['<strong>Navigate your trail.</strong><br>Breadcrumbs show where you came from. Click any crumb to jump back.', 'Step 3 of 6', ['Back', 'Skip', 'Next']],
  ['<strong>This is your canvas.</strong><br>Type freely. Autosave keeps everything safe as you go.', 'Step 4 of 6', ['Back', 'Skip', 'Next']],
  ['<strong>Open the side panel.</strong><br>Search pages, explore backlinks, find orphans, and see your recent timeline.', 'Step 5 of 6', ['Back', 'Skip', 'Next']],
  ['<strong>Export your notes.</strong><br>Use <em>Export</em> to back up everything as JSON, or <em>Export as Markdown</em> in the side panel to save the current page as a plain-text <code>.md</code> file you can open in any writing app.', 'Step 6 of 6', ['Back', 'Skip', 'Next']],
  ['<strong>You\u2019re ready.</strong><br>Start writing, follow your curiosity, and let the links show you how your ideas connect.', 'Step 6 of 6', ['Back', 'Skip', 'Finish']],
];
const MAIN_TARGETS = [null, null, 'crumbs', 'editor', 'hamburger', 'exportBtn', null];

const NEW_PAGE = [
  ['<strong>New page created.</strong><br>Give it a clear title so you can find it again later.', 'New page tour \u00b7 1 of 3', ['Skip', 'Next']],
  ['<strong>Start writing here.</strong><br>Capture the idea that deserved its own page.', 'New page tour \u00b7 2 of 3', ['Back', 'Skip', 'Next']],
  ['<strong>See where you came from.</strong><br>The breadcrumb shows the path that led to this page.', 'New page tour \u00b7 3 of 3', ['Back', 'Skip', 'Finish']],
];

function targetRect(page, id) {
  return page.evaluate(targetId => {
    if (!targetId) return { top: innerHeight / 2 - 60, left: innerWidth / 2 - 130, width: 260, height: 120 };
    const r = document.getElementById(targetId).getBoundingClientRect();
    return { top: r.top, left: r.left, width: r.width, height: r.height };
  }, id);
}

async function expectStep(page, steps, index, targetId, what) {
  const state = await v.spotlightState(page);
  assert.equal(state.index, index, what);
  assert.equal(state.text, steps[index][0], what);
  assert.equal(state.progress, steps[index][1], what);
  assert.deepEqual(state.buttons, steps[index][2], what);
  if (targetId !== undefined) {
    const { radius, ...box } = state.box;
    assert.deepEqual(box, await targetRect(page, targetId), `${what}: box`);
  }
}

test('first start shows the welcome step 400 ms after start-up; Skip stores the flag and the next start shows no tour', async () => {
  const native = h.createNativeDouble();
  const s = await h.openPage(browser, { native, clock: true });
  try {
    const { page } = s;
    await page.clock.runFor(399);
    assert.equal((await v.spotlightState(page)).overlayShown, false);
    await page.clock.runFor(1);
    const state = await v.spotlightState(page);
    assert.equal(state.overlayShown, true);
    assert.equal(state.mode, 'main');
    await expectStep(page, MAIN, 0, null, 'welcome');
    assert.equal(state.box.radius, 24);

    await page.clock.runFor(20);
    await page.click('#spotlightSkip');
    assert.equal((await v.spotlightState(page)).overlayShown, false);
    await h.bridgeDrained(page);
    assert.equal(native.store.get(h.ONBOARDING_KEY), 'true');
    assert.equal(native.store.has(h.NEWPAGE_TOUR_KEY), false, 'only the main tour was seen');

    await page.reload();
    await h.waitForStartup(page);
    await page.clock.runFor(2000);
    assert.equal((await v.spotlightState(page)).overlayShown, false);
  } finally {
    await s.close();
  }
});

test('Next walks the seven steps of the main tour, Back returns, Finish on the last step stores the flag', async () => {
  const native = h.createNativeDouble();
  const s = await h.openPage(browser, { native, clock: true });
  try {
    const { page } = s;
    await page.clock.runFor(400);
    for (let i = 0; i < MAIN.length; i++) {
      await page.clock.runFor(20);
      await expectStep(page, MAIN, i, MAIN_TARGETS[i], `step ${i + 1}`);
      if (i < MAIN.length - 1) {
        await page.click('#spotlightNext');
        const fading = await v.spotlightState(page);
        assert.equal(fading.index, i + 1, 'the index moves at once');
        assert.equal(fading.tooltipVisible, false);
        assert.equal(fading.text, MAIN[i][0], 'the old step stays for 80 ms');
        await page.clock.runFor(80);
      }
    }
    await page.click('#spotlightBack');
    await page.clock.runFor(80);
    await expectStep(page, MAIN, 5, 'exportBtn', 'back to step 6');
    await page.click('#spotlightNext');
    await page.clock.runFor(100);
    assert.equal(native.store.has(h.ONBOARDING_KEY), false);
    await page.click('#spotlightFinish');
    await h.bridgeDrained(page);
    assert.equal(native.store.get(h.ONBOARDING_KEY), 'true');
    const state = await v.spotlightState(page);
    assert.deepEqual([state.active, state.overlayShown, state.mode], [false, false, null]);
    // The tours never open the side panel: step 6 framed the button where it lies.
    assert.equal((await h.pageState(page)).panelOpen, false);
  } finally {
    await s.close();
  }
});

test('"?" starts the main tour outside text fields, even after it was seen, and not with Ctrl, Alt or Meta', async () => {
  const s = await h.openPage(browser, { storage: h.TOURS_SEEN, clock: true });
  try {
    const { page } = s;
    const focusOn = selector => page.evaluate(sel => {
      if (document.activeElement && document.activeElement.blur) document.activeElement.blur();
      if (sel) document.querySelector(sel).focus();
    }, selector);
    const cases = [
      { focus: '#pageTitle', key: '?', starts: false, typesInto: () => titleEl.innerText },
      { focus: '#editor', key: '?', starts: false, typesInto: () => editor.innerText },
      { focus: '#searchBox', key: '?', starts: false, typesInto: () => searchBox.value },
      { focus: null, key: '?', starts: true },
      { focus: '#viewZoom', key: '?', starts: true },
      { focus: '#hamburger', key: '?', starts: true },
      { focus: null, key: 'Control+?', starts: false },
      { focus: null, key: 'Alt+?', starts: false },
      { focus: null, key: 'Meta+?', starts: false },
      { focus: '#hamburger', key: 'Shift+?', starts: true },
    ];
    for (const c of cases) {
      await page.evaluate(() => { hideSpotlight(); onboardingMode = null; });
      await focusOn(c.focus);
      await page.keyboard.press(c.key);
      const state = await v.spotlightState(page);
      const what = `${c.key} with ${c.focus || 'nothing'} focused`;
      assert.equal(state.overlayShown, c.starts, what);
      if (c.starts) await expectStep(page, MAIN, 0, null, what);
      if (c.typesInto) assert.ok((await page.evaluate(c.typesInto)).includes('?'), `${what}: types`);
    }
  } finally {
    await s.close();
  }
});

test('"?" during a tour restarts the main tour at step 1', async () => {
  const native = h.createNativeDouble({ [h.ONBOARDING_KEY]: 'true' });
  const s = await h.openPage(browser, { native, clock: true });
  try {
    const { page } = s;
    await page.evaluate(() => startOnboardingNewPage());
    await page.click('#spotlightNext');
    await page.clock.runFor(100);
    await page.evaluate(() => document.activeElement.blur());
    await page.keyboard.press('?');
    assert.equal((await v.spotlightState(page)).mode, 'main');
    await expectStep(page, MAIN, 0, null, 'main tour after "?"');
    await page.click('#spotlightSkip');
    await h.bridgeDrained(page);
    assert.equal(native.store.has(h.NEWPAGE_TOUR_KEY), false, 'the replaced tour is not seen');
    assert.equal(native.writes(h.ONBOARDING_KEY).length, 1);
  } finally {
    await s.close();
  }
});

test('the new-page tour follows every page creation until it is finished or skipped', async () => {
  const native = h.createNativeDouble({
    [h.STORE_KEY]: h.notebook({ home: h.record('home', 'Home', '<p>alpha beta gamma delta</p>') }),
    [h.ONBOARDING_KEY]: 'true',
  });
  const s = await h.openPage(browser, { native, clock: 'running' });
  try {
    const { page } = s;
    await v.createPageFromWord(page, 'alpha');
    await h.waitFor(page, () => onboardingMode === 'newpage' && spotlightTooltip.classList.contains('visible'), undefined, { what: 'the new-page tour' });
    await expectStep(page, NEW_PAGE, 0, 'pageTitle', 'new-page step 1');

    // Closing the window during the tour writes nothing: after a reload the
    // next creation shows it again.
    await page.reload();
    await h.waitForStartup(page);
    await page.evaluate(() => { current = 'home'; path = ['home']; render(); });
    await v.createPageFromWord(page, 'beta');
    await h.waitFor(page, () => onboardingMode === 'newpage' && spotlightTooltip.classList.contains('visible'), undefined, { what: 'the new-page tour again' });
    for (let i = 1; i < NEW_PAGE.length; i++) {
      await page.click('#spotlightNext');
      await h.waitFor(page, () => spotlightTooltip.classList.contains('visible'));
      await expectStep(page, NEW_PAGE, i, i === 1 ? 'editor' : 'crumbs', `new-page step ${i + 1}`);
    }
    await page.click('#spotlightFinish');
    await h.bridgeDrained(page);
    assert.equal(native.store.get(h.NEWPAGE_TOUR_KEY), 'true');

    await page.evaluate(() => { current = 'home'; path = ['home']; render(); });
    await v.createPageFromWord(page, 'gamma');
    await h.runTimers(page);
    assert.equal((await v.spotlightState(page)).overlayShown, false, 'no tour once it was seen');
  } finally {
    await s.close();
  }
});

test('the new-page trigger reads the flag when called: any non-empty text counts as set', async () => {
  const s = await h.openPage(browser, { storage: { [h.ONBOARDING_KEY]: 'true' }, clock: true });
  try {
    const { page } = s;
    const cases = [
      { flag: null, starts: true },
      { flag: '', starts: true },
      { flag: 'true', starts: false },
      { flag: 'no', starts: false },
    ];
    for (const c of cases) {
      await page.evaluate(flag => {
        hideSpotlight();
        onboardingMode = null;
        if (flag === null) nativeStore.remove(newPageTourSeenKey);
        else nativeStore.set(newPageTourSeenKey, flag);
        triggerNewPageTour();
        // Set after the call: the timer does not look again.
        nativeStore.set(newPageTourSeenKey, flag === null || flag === '' ? 'true' : '');
      }, c.flag);
      await page.clock.runFor(399);
      assert.equal((await v.spotlightState(page)).overlayShown, false, `${c.flag}: not before 400 ms`);
      await page.clock.runFor(1);
      const state = await v.spotlightState(page);
      assert.equal(state.overlayShown, c.starts, JSON.stringify(c.flag));
      if (c.starts) assert.equal(state.mode, 'newpage');
    }
  } finally {
    await s.close();
  }
});
