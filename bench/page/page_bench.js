#!/usr/bin/env node
// Side-panel drawing on a large notebook: the page's own renderPanels against
// the direct reading of the list rules (one full scan of every body per page
// for the orphans, a full sort for the timeline), measured in the same run.
//
//   node bench/page/page_bench.js [pages]
//
// Prints the timings, then one `ratio NAME VALUE` line per figure.
'use strict';

const path = require('node:path');
const { pathToFileURL } = require('node:url');

const root = path.resolve(__dirname, '..', '..');
const { chromium } = require(path.join(root, 'tests', 'page', 'node_modules', 'playwright-core'));

const PAGE_COUNT = Number(process.argv[2] || 10000);
const LINEAR_RUNS = 15;
const NAIVE_RUNS = 2;

// A store double kept in memory: a notebook of this size is far beyond what
// local storage takes, and the timings must not include a quota failure.
function installStoreDouble() {
  const values = new Map([['zephyrlume_onboarding_seen', 'true'], ['zephyrlume_newpage_tour_seen', 'true']]);
  window.__NATIVE__ = {
    invoke(name, args) {
      if (name === 'get_store') return Promise.resolve(values.has(args.key) ? values.get(args.key) : null);
      if (name === 'set_store') { values.set(args.key, args.value); return Promise.resolve(null); }
      if (name === 'remove_store') { values.delete(args.key); return Promise.resolve(null); }
      return Promise.reject('command ' + name + ' not found');
    },
  };
}

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

async function main() {
  const browser = await chromium.launch({
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: ['--no-sandbox', '--disable-background-networking'],
  });
  try {
    const page = await browser.newPage();
    await page.addInitScript(installStoreDouble);
    await page.goto(pathToFileURL(path.join(root, 'dist', 'index.html')).href);
    await page.waitForFunction(() => typeof data === 'object' && data && data.pages && data.pages.home);

    const result = await page.evaluate(({ pageCount, linearRuns, naiveRuns }) => {
      // About 1 KB of body per page: words, a bold run and two link words, so
      // that nearly every page is linked and about one in a hundred is not.
      const words = 'lorem ipsum dolor sit amet consectetur adipiscing elit sed do eiusmod tempor incididunt ut labore et dolore magna aliqua'.split(' ');
      let seed = 12345;
      const random = () => { seed = (seed * 1103515245 + 12345) % 2147483648; return seed / 2147483648; };
      const idOf = (index) => (index === 0 ? 'home' : 'p' + (1700000000000 + index));
      const link = (index) => '<span class="link-word pulse" data-id="' + idOf(index) + '" contenteditable="false">' + words[index % words.length] + '</span>';
      const pages = {};
      const start = 1700000000000;
      for (let index = 0; index < pageCount; index++) {
        let body = '';
        while (body.length < 900) body += words[Math.floor(random() * words.length)] + ' ';
        const children = [2 * index + 1, 2 * index + 2].filter((child) => child < pageCount && child % 100 !== 37);
        const content = '<div>' + body.slice(0, 450) + '<b>' + words[index % words.length] + '</b> ' + children.map(link).join(' ') + '</div><div>' + body.slice(450) + '</div>';
        pages[idOf(index)] = { id: idOf(index), title: 'Page ' + index + ' ' + words[index % words.length], content: content, updated: start + Math.floor(random() * 1000000) };
      }
      data = { pages: pages };
      current = idOf(1);
      path = ['home', current];
      searchBox.value = '';

      const linearRenderPanels = renderPanels;
      const lists = () => ['backlinks', 'orphans', 'timeline', 'searchResults'].map((id) => document.getElementById(id).innerHTML).join('\n');

      function naiveRenderPanels() {
        const addEntry = (list, p) => {
          const entry = document.createElement('div');
          entry.textContent = p.title;
          entry.addEventListener('click', () => go(p.id));
          list.appendChild(entry);
        };
        const all = Object.values(data.pages);
        const backlinks = document.getElementById('backlinks');
        backlinks.innerHTML = '';
        for (const p of all) {
          if (p.id !== current && p.content.includes('data-id="' + current + '"')) addEntry(backlinks, p);
        }
        const orphans = document.getElementById('orphans');
        orphans.innerHTML = '';
        for (const p of all) {
          if (p.id === 'home') continue;
          if (!all.some((q) => q.content.includes('data-id="' + p.id + '"'))) addEntry(orphans, p);
        }
        const timeline = document.getElementById('timeline');
        timeline.innerHTML = '';
        for (const p of [...all].sort((a, b) => b.updated - a.updated).slice(0, 10)) addEntry(timeline, p);
        runSearch(searchBox.value.trim());
      }

      function timeRenders(runs) {
        const times = [];
        for (let run = 0; run < runs; run++) {
          const began = performance.now();
          render();
          times.push(performance.now() - began);
        }
        return times;
      }

      const linearTimes = timeRenders(linearRuns);
      const linearLists = lists();
      renderPanels = naiveRenderPanels;
      const naiveTimes = timeRenders(naiveRuns);
      const naiveLists = lists();
      renderPanels = linearRenderPanels;
      render();

      // One keystroke in the search box: the input handler runs the search
      // over every page's stripped body.
      const keystrokeTimes = [];
      for (const query of ['d', 'do', 'dol', 'page 99', 'zq']) {
        searchBox.value = query;
        const began = performance.now();
        searchBox.dispatchEvent(new Event('input'));
        keystrokeTimes.push(performance.now() - began);
      }
      searchBox.value = '';
      clearTimeout(saveTimer);

      return {
        linearTimes, naiveTimes, keystrokeTimes,
        same: linearLists === naiveLists,
        orphanCount: document.getElementById('orphans').children.length,
        notebookBytes: JSON.stringify(data).length,
      };
    }, { pageCount: PAGE_COUNT, linearRuns: LINEAR_RUNS, naiveRuns: NAIVE_RUNS });

    const linear = median(result.linearTimes);
    const naive = median(result.naiveTimes);
    const keystroke = median(result.keystrokeTimes);
    console.log(`notebook: ${PAGE_COUNT} pages, ${(result.notebookBytes / 1e6).toFixed(1)} MB, ${result.orphanCount} orphans`);
    console.log(`lists identical to the direct reading: ${result.same ? 'yes' : 'NO'}`);
    console.log(`render with panels, linear: median ${linear.toFixed(1)} ms over ${LINEAR_RUNS} runs`);
    console.log(`render with panels, naive:  median ${naive.toFixed(1)} ms over ${NAIVE_RUNS} runs`);
    console.log(`search keystroke: median ${keystroke.toFixed(1)} ms (${result.keystrokeTimes.map((t) => t.toFixed(0)).join(', ')} ms for d, do, dol, "page 99", zq)`);
    console.log(`ratio render_panels_naive_over_linear ${(naive / linear).toFixed(1)}`);
    console.log(`ratio render_panels_linear_ms_over_budget_100ms ${(linear / 100).toFixed(3)}`);
    console.log(`ratio search_keystroke_ms_over_linear_render_ms ${(keystroke / linear).toFixed(1)}`);
    if (!result.same) process.exitCode = 1;
  } finally {
    await browser.close();
  }
}

main().catch((error) => { console.error(error); process.exit(1); });
