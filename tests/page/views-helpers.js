'use strict';
// Helpers shared by the side-panel, transfer, tour and help tests.

const h = require('./harness');

// Opens the side panel with the hamburger and waits until it has slid in, so
// that clicks land on its controls and not on their sliding positions.
async function openPanel(page) {
  const open = await page.evaluate(() => slidePanel.classList.contains('open'));
  if (!open) await page.click('#hamburger');
  await h.waitFor(page, () => Math.abs(slidePanel.getBoundingClientRect().left) < 0.5, undefined,
    { what: 'the side panel to slide in' });
}

// Texts of the entries of one side-panel list.
function listTexts(page, id) {
  return page.evaluate(listId => Array.from(document.getElementById(listId).children).map(e => e.textContent), id);
}

function allLists(page) {
  return page.evaluate(() => {
    const texts = id => Array.from(document.getElementById(id).children).map(e => e.textContent);
    return {
      backlinks: texts('backlinks'),
      orphans: texts('orphans'),
      timeline: texts('timeline'),
      search: Array.from(searchResults.children).map(e => {
        const strong = e.querySelector('strong');
        return strong ? strong.textContent : e.textContent;
      }),
    };
  });
}

// What the spotlight shows.
function spotlightState(page) {
  return page.evaluate(() => {
    const shown = el => getComputedStyle(el).display !== 'none';
    return {
      active: spotlightActive,
      overlayShown: spotlightOverlay.classList.contains('active') && getComputedStyle(spotlightOverlay).display === 'block',
      tooltipVisible: spotlightTooltip.classList.contains('visible'),
      mode: onboardingMode,
      index: onboardingIndex,
      text: spotlightText.innerHTML,
      progress: spotlightProgress.textContent,
      buttons: ['spotlightBack', 'spotlightSkip', 'spotlightNext', 'spotlightFinish']
        .filter(id => shown(document.getElementById(id)))
        .map(id => document.getElementById(id).textContent),
      box: {
        top: parseFloat(spotlightBox.style.top),
        left: parseFloat(spotlightBox.style.left),
        width: parseFloat(spotlightBox.style.width),
        height: parseFloat(spotlightBox.style.height),
        radius: parseFloat(spotlightBox.style.borderRadius),
      },
    };
  });
}

// Makes a new page from a word of the shown body with real input: a double
// click on the word, then a click on the popup.
async function createPageFromWord(page, word) {
  const box = await h.wordBox(page, '#editor', word);
  if (!box) throw new Error(`no word ${word} in the editor`);
  await page.mouse.dblclick(box.x, box.y);
  await h.waitFor(page, () => document.getElementById('newPagePopup').style.display === 'block', undefined,
    { what: 'the new-page popup' });
  const before = await page.evaluate(() => Object.keys(data.pages).length);
  await page.click('#newPagePopup');
  await h.waitFor(page, n => Object.keys(data.pages).length > n && !creatingLink, before,
    { what: 'the page creation' });
}

// Waits until the document has been loaded anew and has started up: the
// marker set in the old document is gone.
async function waitForReload(page, { timeout = 10000 } = {}) {
  const limit = h.backstop(timeout);
  const deadline = Date.now() + limit;
  for (;;) {
    try {
      if (await page.evaluate(() => window.beforeReload === undefined)) break;
    } catch (err) {
      // The old document went away under the evaluation; ask the new one.
    }
    if (Date.now() > deadline) throw new Error(`timed out after ${limit} ms waiting for the page to reload`);
    await h.sleep(20);
  }
  await page.waitForLoadState('load');
  for (;;) {
    try {
      await h.waitForStartup(page);
      return;
    } catch (err) {
      if (Date.now() > deadline) throw err;
      await h.sleep(20);
    }
  }
}

function markBeforeReload(page) {
  return page.evaluate(() => { window.beforeReload = true; });
}

module.exports = { openPanel, waitForReload, markBeforeReload, listTexts, allLists, spotlightState, createPageFromWord };
