'use strict';
// Ids holding quotes: backlinks and orphans equal their direct reading (a
// page links to X when its body holds `data-id="` + X + `"`).
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const h = require('./harness');
const v = require('./views-helpers');

let browser;
before(async () => { browser = await h.launch(); });
after(async () => { await browser.close(); });

const marker = id => `data-id="${id}"`;

// Ids that are starts of one another across quotes, empty values, quotes at
// either end, and bodies where one marker's value holds another marker.
const IDS = ['home', 'a', 'a"b', 'a"b"c', 'a"b"c"d', '"', '""', 'x"', '"y', 'plain', 'lonely"one', 'b', 'q"q"'];
const BODIES = {
  home: `${marker('a"b"c')} and ${marker('"')}`,
  a: `${marker('x"')}tail`,
  'a"b': `<p data-id="a"b"c"d">w</p>`,
  'a"b"c': `${marker('""')}`,
  'a"b"c"d': `data-id="data-id="plain"`,
  '"': `data-id="q"q"" and data-id="b`,
  '""': '',
  'x"': `data-id="a"b"c" then data-id="y"`,
  '"y': '',
  plain: `${marker('home')}`,
  'lonely"one': 'data-id="lonely"',
  b: '',
  'q"q"': 'data-id="',
};

function naiveLists(current) {
  const pages = IDS.map(id => ({ id, content: BODIES[id] }));
  return {
    backlinks: pages.filter(p => p.id !== current && p.content.includes(marker(current))).map(p => 'T ' + p.id),
    orphans: pages.filter(p => p.id !== 'home' && !pages.some(q => q.content.includes(marker(p.id)))).map(p => 'T ' + p.id),
  };
}

test('backlinks and orphans with quoted ids equal the direct reading', async () => {
  const pages = {};
  for (const id of IDS) pages[id] = h.record(id, 'T ' + id, BODIES[id]);
  const s = await h.openPage(browser, { clock: true, storage: { [h.STORE_KEY]: h.notebook(pages), ...h.TOURS_SEEN } });
  try {
    for (const id of IDS) {
      await s.page.evaluate(target => { current = target; path = ['home', target]; render(); }, id);
      const lists = await v.allLists(s.page);
      const expected = naiveLists(id);
      assert.deepEqual(lists.backlinks, expected.backlinks, `backlinks of ${id}`);
      assert.deepEqual(lists.orphans, expected.orphans, `orphans while ${id} is shown`);
    }
  } finally {
    await s.close();
  }
});
