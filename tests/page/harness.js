'use strict';
// Shared set-up for the page tests: one Chromium per test file, the page
// served from dist/index.html on a fixed origin, optional pre-seeded local
// storage, an optional test double of the host's bridge, and small readers of
// the page's state.

const fs = require('node:fs');
const path = require('node:path');

let chromium;
try {
  ({ chromium } = require('playwright-core'));
} catch (err) {
  throw new Error('playwright-core is missing: run scripts/setup.sh (npm ci in tests/page)');
}

const ORIGIN = 'http://quorvane.test/';
const PAGE_FILE = process.env.QUORVANE_PAGE || path.resolve(__dirname, '../../dist/index.html');
const CHROMIUM = process.env.QUORVANE_CHROMIUM || '/usr/bin/chromium';

const STORE_KEY = 'zephyrlume_data_v1';
const THEME_KEY = 'zephyrlume_theme';
const ONBOARDING_KEY = 'zephyrlume_onboarding_seen';
const NEWPAGE_TOUR_KEY = 'zephyrlume_newpage_tour_seen';
const PATH_KEY = 'zephyrlume_path';

// Flags that keep the tours out of the way of tests about other things.
const TOURS_SEEN = { [ONBOARDING_KEY]: 'true', [NEWPAGE_TOUR_KEY]: 'true' };

async function launch() {
  if (!fs.existsSync(CHROMIUM)) throw new Error(`no Chromium at ${CHROMIUM}`);
  return chromium.launch({
    executablePath: CHROMIUM,
    headless: true,
    // Smooth scrolling would spread one wheel turn over many frames of real
    // time, so a test could not tell when a scroll is over.
    args: ['--no-sandbox', '--disable-gpu', '--disable-background-networking',
      '--disable-component-update', '--disable-sync', '--no-first-run', '--disable-smooth-scrolling'],
  });
}

function sleep(ms) {
  return new Promise(resolve => setTimeout(resolve, ms));
}

// Waits are backstops, not measurements: a loaded two-core machine can take
// many times as long as a quiet one, so every limit is stretched by this
// factor (QUORVANE_TIME_SCALE, default 4) before it counts.
const TIME_SCALE = Math.max(1, Number(process.env.QUORVANE_TIME_SCALE) || 4);
function backstop(ms) {
  return ms * TIME_SCALE;
}

// The name of the call that marks a point in the double's queue; it is
// answered in turn but kept out of `calls`.
const MARKER_CALL = '__test_marker__';

// A stand-in for the host's bridge. The store lives in the test process, so it
// survives reloads and the test can look at every call. Calls are answered one
// after another in the order they arrive, as the host does.
function createNativeDouble(initial = {}) {
  const double = {
    store: new Map(Object.entries(initial)),
    calls: [],
    // Each rule: { name?, key?, error?, delay?, gate?, times? }. The first
    // matching rule with times left applies; times undefined means always.
    rules: [],
    queue: Promise.resolve(),

    reject(name, key, error, times) {
      double.rules.push({ name, key, error, times });
    },
    // Holds matching calls until the returned function is called.
    hold(name, key) {
      let release;
      const gate = new Promise(resolve => { release = resolve; });
      double.rules.push({ name, key, gate, times: 1 });
      return release;
    },
    writes(key) {
      return double.calls.filter(c => c.name === 'set_store' && (key === undefined || c.key === key));
    },
    clearCalls() {
      double.calls.length = 0;
    },

    async answer(name, args) {
      const rule = double.rules.find(r => (r.name === undefined || r.name === name)
        && (r.key === undefined || r.key === args.key) && r.times !== 0);
      if (rule && typeof rule.times === 'number') rule.times -= 1;
      if (rule && rule.delay) await sleep(rule.delay);
      if (rule && rule.gate) await rule.gate;
      if (rule && rule.error !== undefined) return { ok: false, error: rule.error };
      switch (name) {
        case 'get_store':
          return { ok: true, value: double.store.has(args.key) ? double.store.get(args.key) : null };
        case 'set_store':
          double.store.set(args.key, args.value);
          return { ok: true, value: null };
        case 'remove_store':
          double.store.delete(args.key);
          return { ok: true, value: null };
        default:
          return { ok: false, error: `command ${name} not found` };
      }
    },

    handle(name, args) {
      if (name === MARKER_CALL) {
        if (args && args.unqueued) return Promise.resolve({ ok: true, value: null });
        const reply = double.queue.then(() => ({ ok: true, value: null }));
        double.queue = reply;
        return reply;
      }
      double.calls.push({ name, key: args && args.key, value: args && args.value, at: Date.now() });
      const reply = double.queue.then(() => double.answer(name, args || {}));
      double.queue = reply.then(() => {}, () => {});
      return reply;
    },
  };
  return double;
}

// Opens the page in a fresh context.
//   storage:     local storage to seed before the page's first load
//   native:      a double from createNativeDouble, installed as __NATIVE__
//   colorScheme: 'light' or 'dark'
//   clock:       true to install Playwright's fake clock (paused at start);
//                'running' to install it running, so the page's timers go on
//                by themselves and runTimers can fast-forward them
//   hasTouch, viewport: passed to the context
//   wait:        false to return before start-up has finished
async function openPage(browser, options = {}) {
  const context = await browser.newContext({
    colorScheme: options.colorScheme || 'light',
    hasTouch: Boolean(options.hasTouch),
    viewport: options.viewport || { width: 1000, height: 700 },
  });
  const html = fs.readFileSync(PAGE_FILE, 'utf8');
  await context.route(ORIGIN + '**', route => {
    const url = route.request().url();
    if (url === ORIGIN + '__seed') {
      return route.fulfill({ status: 200, contentType: 'text/html', body: '<!DOCTYPE html><title>seed</title>' });
    }
    return route.fulfill({ status: 200, contentType: 'text/html; charset=utf-8', body: html });
  });
  const page = await context.newPage();
  const consoleLines = [];
  const pageErrors = [];
  page.on('console', message => consoleLines.push({ type: message.type(), text: message.text() }));
  page.on('pageerror', error => pageErrors.push(error));

  if (options.storage) {
    await page.goto(ORIGIN + '__seed');
    await page.evaluate(entries => {
      localStorage.clear();
      for (const [key, value] of Object.entries(entries)) localStorage.setItem(key, value);
    }, options.storage);
  }
  if (options.native) {
    const double = options.native;
    await page.exposeBinding('__testNativeInvoke', (source, name, args) => double.handle(name, args));
    await page.addInitScript(() => {
      window.__NATIVE__ = {
        invoke(name, args) {
          return window.__testNativeInvoke(name, args === undefined ? {} : args).then(reply =>
            reply.ok ? reply.value : Promise.reject(reply.error));
        },
      };
    });
  }
  if (options.clock) {
    // The installed clock runs until it is paused; the pause lies a day
    // ahead, so that however long a loaded machine takes between the two
    // calls, it is never in the past.
    await page.clock.install({ time: new Date('2030-01-01T00:00:00Z') });
    if (options.clock !== 'running') await page.clock.pauseAt(new Date('2030-01-02T00:00:00Z'));
  }
  await page.goto(ORIGIN);
  if (options.wait !== false) await waitForStartup(page);
  return { context, page, consoleLines, pageErrors, close: () => context.close() };
}

// Polls from the test side, so a paused fake clock in the page cannot stall it.
// `timeout` is a backstop (stretched by TIME_SCALE); `what` names the state
// in the error.
async function waitFor(page, predicate, arg, { timeout = 5000, what = 'condition' } = {}) {
  const limit = backstop(timeout);
  const deadline = Date.now() + limit;
  for (;;) {
    let value;
    try {
      value = await page.evaluate(predicate, arg);
    } catch (err) {
      // A reload in the middle of polling (the reset ends with one) destroys
      // the context; the new document is polled instead.
      if (!/Execution context was destroyed|navigation|Cannot find context/i.test(String(err && err.message))) throw err;
      value = undefined;
    }
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`timed out after ${limit} ms waiting for ${what}`);
    await sleep(15);
  }
}

// Resolves once every bridge call the page made before this one has been
// answered by the double: a marker call goes through the same queue behind
// them. The positive marker for checks that a call did NOT happen. Not for
// use while the double holds a call (the marker would wait behind it).
// Without the double (the page on local storage) it is one round trip.
function bridgeDrained(page) {
  return withBackstop(page.evaluate(name => window.__testNativeInvoke && window.__NATIVE__.invoke(name, {}), MARKER_CALL),
    5000, 'the bridge calls made so far to be answered (is one held?)');
}

function withBackstop(promise, ms, what) {
  const limit = backstop(ms);
  let timer;
  const late = new Promise((resolve, reject) => {
    timer = setTimeout(() => reject(new Error(`timed out after ${limit} ms waiting for ${what}`)), limit);
  });
  return Promise.race([promise, late]).finally(() => clearTimeout(timer));
}

// Resolves once every bridge call the page made before this one has reached
// the double (and is in `calls`), answered or not; usable while a call is
// held.
function bridgeCallsSeen(page) {
  return withBackstop(page.evaluate(name => window.__testNativeInvoke && window.__NATIVE__.invoke(name, { unqueued: true }), MARKER_CALL),
    5000, 'the bridge calls made so far to reach the double');
}

// Fires every page timer due within `ms` of the page's clock (installed by
// openPage's clock option) and waits until the bridge calls they made are
// answered: after it, an autosave or tour that was due has happened, and one
// that did not happen was never due.
async function runTimers(page, ms = 1000) {
  await page.clock.runFor(ms);
  await bridgeDrained(page);
}

// Resolves once no CSS transition or animation of the document is running
// (finite ones; the endless pulse of a link word does not count), so that
// computed styles are the ones the page settles on. A paused Playwright clock
// does not hold CSS transitions, which run on the real clock.
function transitionsDone(page, { timeout = 5000, what = 'CSS transitions to finish' } = {}) {
  return waitFor(page, () => document.getAnimations().every(a => {
    const timing = a.effect && a.effect.getComputedTiming();
    return a.playState !== 'running' || (timing && timing.endTime === Infinity);
  }), undefined, { timeout, what });
}

function waitForStartup(page) {
  // `data` is a global lexical binding of the page's script, not a window property.
  return waitFor(page, () => typeof data === 'object' && data !== null
    && document.getElementById('crumbs').childElementCount > 0, undefined, { what: 'page start-up' });
}

// What the page holds in memory and shows.
function pageState(page) {
  return page.evaluate(() => ({
    data: JSON.parse(JSON.stringify(data)),
    current,
    path: path.slice(),
    title: document.getElementById('pageTitle').innerText,
    editorHtml: document.getElementById('editor').innerHTML,
    crumbs: Array.from(document.querySelectorAll('#crumbs .crumb')).map(c => c.textContent),
    crumbsText: document.getElementById('crumbs').textContent,
    status: document.getElementById('autosaveStatus').textContent,
    statusVisible: document.getElementById('autosaveStatus').classList.contains('visible'),
    theme: document.documentElement.getAttribute('data-theme'),
    panelOpen: document.getElementById('slidePanel').classList.contains('open'),
    popupShown: document.getElementById('newPagePopup').style.display === 'block',
  }));
}

function localStore(page) {
  return page.evaluate(() => {
    const out = {};
    for (let i = 0; i < localStorage.length; i++) out[localStorage.key(i)] = localStorage.getItem(localStorage.key(i));
    return out;
  });
}

function notebook(pages) {
  return JSON.stringify({ pages });
}

function record(id, title, content = '', updated = 1000) {
  return { id, title, content, updated };
}

// Text node position helpers for selecting inside the editor with real input.
async function wordBox(page, selector, word) {
  return page.evaluate(([sel, w]) => {
    const root = document.querySelector(sel);
    const walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
    for (let node = walker.nextNode(); node; node = walker.nextNode()) {
      const at = node.data.indexOf(w);
      if (at < 0) continue;
      const range = document.createRange();
      range.setStart(node, at);
      range.setEnd(node, at + w.length);
      const r = range.getBoundingClientRect();
      return { x: r.left + r.width / 2, y: r.top + r.height / 2, left: r.left, right: r.right, top: r.top, bottom: r.bottom };
    }
    return null;
  }, [selector, word]);
}

module.exports = {
  ORIGIN, STORE_KEY, THEME_KEY, ONBOARDING_KEY, NEWPAGE_TOUR_KEY, PATH_KEY, TOURS_SEEN,
  launch, sleep, backstop, createNativeDouble, openPage, waitFor, waitForStartup, pageState, localStore,
  notebook, record, wordBox, bridgeDrained, bridgeCallsSeen, runTimers, transitionsDone,
};
