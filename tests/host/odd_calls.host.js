// Every call made through invoke settles, whatever names its members have:
// only the command name, `key` and `value` may make a call fail. Calls go
// one at a time, so a call left unanswered would hold up every later one;
// each case therefore has a backstop and the table stops at the first call
// that does not settle.
const backstop = 20000 * timeScale;
const settle = (promise) => new Promise((resolve) => {
  const timer = setTimeout(() => resolve(['pending']), backstop);
  promise.then((value) => ['resolved', value], (error) => ['rejected', error])
    .then((outcome) => { clearTimeout(timer); resolve(outcome); });
});
const unpaired = (argument, command, unit, index) =>
  ['rejected', 'invalid args `' + argument + '` for command `' + command +
   '`: the text is not well-formed UTF-16: unpaired surrogate U+' + unit + ' at index ' + index];
const withNames = (names, value) => Object.fromEntries(names.map((name) => [name, value]));

const cases = [
  ['a nested member name with a lone surrogate', 'set_store',
   { key: 'odd_nested', value: 'v1', meta: { ['a\uD800']: 1 } }, ['resolved', null]],
  ['a top-level member name with a lone surrogate', 'set_store',
   { key: 'odd_top', value: 'v2', ['m\uDC00']: true }, ['resolved', null]],
  ['a top-level text member whose name has a lone surrogate', 'set_store',
   { key: 'odd_text', value: 'v3', ['s\uDBFF']: 'text', ['t\uD800']: 'x\uD800' }, ['resolved', null]],
  ['names that are one name once their surrogates are replaced', 'set_store',
   { key: 'odd_same', value: 'v4', ['a\uD800']: 'x', ['a\uDC00']: 'y', ['b\uD800']: 'x', ['b\uDFFF']: 2 },
   ['resolved', null]],
  ['names with lone surrogates deep in arrays', 'set_store',
   { key: 'odd_deep', value: 'v5', list: [{ ['\uD800']: [withNames(['\uDBFF\uDBFF', '\uDC00x'], 'y')] }] },
   ['resolved', null]],
  ['a lone surrogate beside a pair in a name', 'get_store',
   { key: 'odd_nested', ['\uD800\uD83D\uDE00\uDE00']: { ['\uDE00']: null } }, ['resolved', 'v1']],
  ['names with line breaks, quotes, nul and separators', 'get_store',
   { key: 'odd_top', ['line\nbreak']: 1, ['"quoted"\\']: 'x', ['nul\u0000']: 'y', ['\u2028\u2029']: {}, ['']: '' },
   ['resolved', 'v2']],
  ['numbers JSON has no form for', 'get_store',
   { key: 'odd_text', n: [Infinity, -Infinity, NaN, -0, 2 ** 64, 1e-400, Number.MAX_VALUE] }, ['resolved', 'v3']],
  ['a bad key still fails beside an odd name', 'set_store',
   { key: 'odd_key\uD800', value: 'v', ['m\uD800']: 1 }, unpaired('key', 'set_store', 'D800', 7)],
  ['a bad value still fails beside an odd name', 'set_store',
   { key: 'odd_value', value: '\uDC00', meta: { ['\uDC00']: '\uDC00' } }, unpaired('value', 'set_store', 'DC00', 0)],
  ['a bad command name still fails beside an odd name', 'get_store\uDC00',
   { key: 'odd_nested', ['\uDC00']: 1 }, unpaired('name', 'get_store\uFFFD', 'DC00', 9)],
  ['the writes landed', 'get_store', { key: 'odd_same' }, ['resolved', 'v4']],
  ['the deep write landed', 'get_store', { key: 'odd_deep' }, ['resolved', 'v5']],
];

const failures = [];
for (const [what, name, args, expected] of cases) {
  const outcome = await settle(__NATIVE__.invoke(name, args));
  if (outcome[0] === 'pending') {
    failures.push(what + ': the call did not settle within ' + backstop + ' ms');
    break;
  }
  if (JSON.stringify(outcome) !== JSON.stringify(expected)) {
    failures.push(what + ': expected ' + JSON.stringify(expected) + ', got ' + JSON.stringify(outcome));
  }
}
assert(failures.length === 0, failures.join('\n'));

// Calls after them, made at once, still reach the store in order.
const later = await settle(Promise.all([
  __NATIVE__.invoke('set_store', { key: 'odd_later', value: 'saved', meta: { ['\uD800']: 1 } }),
  __NATIVE__.invoke('get_store', { key: 'odd_later' }),
]));
assertEqual(later, ['resolved', [null, 'saved']], 'a later call');
return 'ok';
