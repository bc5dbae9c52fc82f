'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const h = require('./harness');
const { openPanel } = require('./views-helpers');

let browser;
before(async () => { browser = await h.launch(); });
after(async () => { await browser.close(); });

function panelOpen(page) {
  return page.evaluate(() => document.getElementById('slidePanel').classList.contains('open'));
}

// One finger: down at the first point, through the others, then up, with the
// panel state read after every move.
async function swipe(cdp, page, points, { secondFinger } = {}) {
  const seen = [];
  const [first, ...rest] = points;
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [{ x: first[0], y: first[1], id: 1 }] });
  for (const [index, [x, y]] of rest.entries()) {
    const touchPoints = [{ x, y, id: 1 }];
    if (secondFinger && index >= secondFinger.from) {
      touchPoints.push({ x: secondFinger.x, y: secondFinger.y, id: 2 });
      if (index === secondFinger.from) {
        await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints });
      }
    }
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchMove', touchPoints });
    // Moves reach the page aligned to frames, after the call returns.
    await page.evaluate(() => new Promise(r => requestAnimationFrame(() => requestAnimationFrame(r))));
    seen.push(await panelOpen(page));
  }
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
  return seen;
}

function line(x0, y0, dx, dy, steps) {
  const points = [];
  for (let i = 0; i <= steps; i++) points.push([x0 + (dx * i) / steps, y0 + (dy * i) / steps]);
  return points;
}

test('edge swipe opens and closes the panel at the exact thresholds', async () => {
  const s = await h.openPage(browser, { storage: h.TOURS_SEEN, hasTouch: true });
  try {
    const { page } = s;
    const cdp = await page.context().newCDPSession(page);
    const setOpen = open => page.evaluate(o => document.getElementById('slidePanel').classList.toggle('open', o), open);
    const cases = [
      { name: 'from x=23 rightwards', open: false, points: line(23, 400, 60, 0, 6), expect: true },
      { name: 'from x=24 rightwards', open: false, points: line(24, 400, 60, 0, 6), expect: false },
      { name: 'from x=0, only 40 px', open: false, points: line(0, 400, 40, 0, 4), expect: false },
      { name: 'too steep before becoming a swipe', open: false, points: line(5, 400, 60, 60, 6), expect: false },
      { name: 'vertical drift after becoming a swipe', open: false, points: [[5, 400], [30, 405], [40, 480], [60, 560]], expect: true },
      { name: 'leftwards on the open panel from 279', open: true, points: line(279, 400, -60, 0, 6), expect: false },
      { name: 'leftwards from 280, outside the panel', open: true, points: line(280, 400, -60, 0, 6), expect: true },
      { name: 'opened by the swipe, then back left', open: false, points: [...line(10, 400, 60, 0, 6), ...line(70, 400, -70, 0, 7).slice(1)], expect: true },
    ];
    for (const c of cases) {
      await setOpen(c.open);
      const seen = await swipe(cdp, page, c.points);
      assert.equal(await panelOpen(page), c.expect, c.name);
      if (c.name === 'from x=23 rightwards') {
        // Opens during the move, as soon as the distance is passed.
        assert.deepEqual(seen, [false, false, false, false, true, true], c.name);
      }
    }

    // A second finger does not restart the gesture: the first one still opens.
    await setOpen(false);
    await swipe(cdp, page, line(10, 300, 60, 0, 6), { secondFinger: { from: 1, x: 500, y: 300 } });
    assert.equal(await panelOpen(page), true, 'second finger');
  } finally {
    await s.close();
  }
});

test('the panel opens by the hamburger and closes by it, the close button and a click outside', async () => {
  const s = await h.openPage(browser, { storage: h.TOURS_SEEN });
  try {
    const { page } = s;
    await page.click('#hamburger');
    assert.equal(await panelOpen(page), true);
    await openPanel(page);
    await page.click('#slidePanel h3');
    await page.click('#slidePanel', { position: { x: 200, y: 690 } });
    assert.equal(await panelOpen(page), true, 'clicks inside keep it open');
    // The open panel covers the hamburger, so it is reached by the keyboard.
    await page.focus('#hamburger');
    await page.keyboard.press('Enter');
    assert.equal(await panelOpen(page), false, 'hamburger on the open panel');
    await openPanel(page);
    await page.click('#closeSidebar');
    assert.equal(await panelOpen(page), false, 'close button');
    await openPanel(page);
    await page.mouse.click(700, 400);
    assert.equal(await panelOpen(page), false, 'click outside');

    // An element that the click's own handling removes from the panel counts as outside.
    await openPanel(page);
    await page.evaluate(() => {
      const b = document.createElement('button');
      b.id = 'vanishing';
      b.textContent = 'gone on click';
      b.addEventListener('click', () => b.remove());
      document.getElementById('slidePanel').prepend(b);
    });
    await page.click('#vanishing');
    assert.equal(await panelOpen(page), false, 'removed target');
  } finally {
    await s.close();
  }
});

test('theme buttons apply and store the theme', async () => {
  const s = await h.openPage(browser, { storage: h.TOURS_SEEN, colorScheme: 'light' });
  try {
    const { page } = s;
    await openPanel(page);
    await page.click('#themeDark');
    assert.equal((await h.pageState(page)).theme, 'dark');
    await h.transitionsDone(page, { what: "the body's colour transition" });
    assert.equal((await h.localStore(page))[h.THEME_KEY], 'dark');
    const bg = await page.evaluate(() => getComputedStyle(document.body).backgroundColor);
    assert.equal(bg, 'rgb(2, 6, 23)');
    await page.click('#themeLight');
    assert.equal((await h.localStore(page))[h.THEME_KEY], 'light');
  } finally {
    await s.close();
  }
});

test('large text has one step, high contrast toggles, zoom sizes the main area, and a reload resets them but not the theme', async () => {
  const s = await h.openPage(browser, { storage: h.TOURS_SEEN });
  try {
    const { page } = s;
    const look = () => page.evaluate(() => ({
      large: document.body.classList.contains('large-text'),
      contrast: document.body.classList.contains('high-contrast'),
      filter: getComputedStyle(document.documentElement).filter,
      titleSize: getComputedStyle(document.getElementById('pageTitle')).fontSize,
      editorSize: getComputedStyle(document.getElementById('editor')).fontSize,
      crumbSize: getComputedStyle(document.getElementById('crumbs')).fontSize,
      zoom: document.getElementById('viewZoom').value,
      mainSize: document.querySelector('main').style.fontSize,
    }));
    let v = await look();
    assert.deepEqual([v.titleSize, v.editorSize], ['24px', '16px']);
    await openPanel(page);
    await page.click('#fontUp');
    await page.click('#fontUp');
    v = await look();
    assert.equal(v.large, true);
    assert.deepEqual([v.titleSize, v.editorSize], ['18.4px', '18.4px'], 'title smaller, body larger');
    await page.click('#fontDown');
    v = await look();
    assert.equal(v.large, false);
    assert.equal(v.titleSize, '24px');

    await page.click('#highContrast');
    await h.transitionsDone(page, { what: "the body's transition, which covers the filter" });
    v = await look();
    assert.equal(v.contrast, true);
    assert.equal(v.filter, 'contrast(1.2)');
    await page.click('#highContrast');
    assert.equal((await look()).contrast, false);

    await page.click('#closeSidebar');
    for (const [value, size] of [['24', '36px'], ['14', '21px'], ['20', '30px']]) {
      await page.selectOption('#viewZoom', value);
      v = await look();
      assert.equal(v.mainSize, value + 'px');
      assert.equal(v.titleSize, size, 'the title follows the zoom');
      assert.equal(v.crumbSize, '12px', 'pixel sizes stay');
    }

    await page.selectOption('#viewZoom', '24');
    await openPanel(page);
    await page.click('#fontUp');
    await page.click('#highContrast');
    await page.click('#themeDark');
    await page.reload();
    await h.waitForStartup(page);
    v = await look();
    assert.equal(v.zoom, '16');
    assert.equal(v.mainSize, '');
    assert.equal(v.large, false);
    assert.equal(v.contrast, false);
    assert.equal((await h.pageState(page)).theme, 'dark');
    assert.equal((await h.pageState(page)).panelOpen, false);
  } finally {
    await s.close();
  }
});

test('narrow windows take the narrow rules from 640 px down, and body headings stay visible', async () => {
  for (const [width, narrow] of [[640, true], [641, false]]) {
    const s = await h.openPage(browser, {
      viewport: { width, height: 600 },
      storage: { ...h.TOURS_SEEN, [h.STORE_KEY]: h.notebook({ home: h.record('home', 'Home', '<h1>Heading</h1>') }) },
    });
    try {
      const v = await s.page.evaluate(() => ({
        headerTitle: getComputedStyle(document.querySelector('header h1')).display,
        bodyHeading: getComputedStyle(document.querySelector('#editor h1')).display,
        mainPadding: getComputedStyle(document.querySelector('main')).paddingLeft,
        editorMin: getComputedStyle(document.getElementById('editor')).minHeight,
      }));
      assert.equal(v.headerTitle, narrow ? 'none' : 'block', String(width));
      assert.equal(v.bodyHeading, 'block');
      assert.equal(v.mainPadding, narrow ? '12px' : '16px');
      assert.equal(v.editorMin, narrow ? '300px' : '360px');
    } finally {
      await s.close();
    }
  }
});

test('primary and danger buttons look the same hovered, and closed dialogs catch no clicks', async () => {
  const s = await h.openPage(browser, { storage: h.TOURS_SEEN });
  try {
    const { page } = s;
    await openPanel(page);
    const bg = () => page.evaluate(() => getComputedStyle(document.getElementById('resetBtn')).backgroundColor);
    await page.mouse.move(900, 600);
    await h.transitionsDone(page);
    const plain = await bg();
    await page.hover('#resetBtn');
    await h.transitionsDone(page, { what: 'the hover transition' });
    assert.equal(await bg(), plain);
    assert.equal(plain, 'rgba(220, 38, 38, 0.12)');

    const hit = await page.evaluate(() => {
      const modal = document.getElementById('helpModal');
      return {
        display: getComputedStyle(modal).display,
        top: document.elementFromPoint(700, 400).closest('.modal') !== null,
      };
    });
    assert.deepEqual(hit, { display: 'none', top: false });
  } finally {
    await s.close();
  }
});

test('layers stack header, panel, dialogs, spotlight and popup in that order', async () => {
  const s = await h.openPage(browser, { storage: h.TOURS_SEEN });
  try {
    const z = await s.page.evaluate(() => ['header', '#slidePanel', '#helpModal', '#resetModal', '#spotlightOverlay', '#newPagePopup']
      .map(sel => getComputedStyle(document.querySelector(sel)).zIndex));
    assert.deepEqual(z, ['10', '20', '40', '40', '70', '1000']);
  } finally {
    await s.close();
  }
});
