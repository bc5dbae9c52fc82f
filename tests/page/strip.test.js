'use strict';
// The host test of the quick plain-text reading, run in Chromium as well:
// the same script in the page, with host-run's helpers in front of it.
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const h = require('./harness');

let browser;
before(async () => { browser = await h.launch(); });
after(async () => { await browser.close(); });

const HELPERS = `
const assert = (condition, message) => { if (!condition) throw new Error(message || 'assertion failed'); };
const assertEqual = (actual, expected, message) => {
  const a = JSON.stringify(actual), e = JSON.stringify(expected);
  if (a !== e) throw new Error((message ? message + ': ' : '') + 'expected ' + e + ', got ' + a);
};
`;

test('the quick plain-text reading equals the parser wherever it answers', async () => {
  const script = fs.readFileSync(path.join(__dirname, '..', 'host', 'strip_fast_path.host.js'), 'utf8');
  const s = await h.openPage(browser, { clock: true, storage: h.TOURS_SEEN });
  try {
    const result = await s.page.evaluate(`(async () => {${HELPERS}${script}\n})()`);
    assert.ok(result.taken > 0 && result.taken < result.total, `taken ${result.taken} of ${result.total}`);
  } finally {
    await s.close();
  }
});
