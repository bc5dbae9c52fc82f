// Run by arguments.test.sh through host-run: each call's outcome, checked
// here; the rows it leaves are checked in the database file by the script.
const deep = (levels, leaf) => {
  let value = leaf;
  for (let i = 0; i < levels; i++) value = { inner: value };
  return value;
};
const cyclic = { name: 'loop' };
cyclic.self = cyclic;
cyclic.list = [cyclic, { back: cyclic }];
let shared = { leaf: 1 };
for (let i = 0; i < 40; i++) shared = { left: shared, right: shared };
const throwing = { get key() { throw new Error('no key for you'); }, value: 'v' };
const bad = (argument, command, reason) =>
  ['rejected', 'invalid args `' + argument + '` for command `' + command + '`: ' + reason];
const unpaired = (unit, index) =>
  'the text is not well-formed UTF-16: unpaired surrogate U+' + unit + ' at index ' + index;
const missing = (argument, command) =>
  bad(argument, command, 'command ' + command + ' missing required key ' + argument);
const type = (argument, command, description) =>
  bad(argument, command, 'invalid type: ' + description + ', expected a string');
const large = 'x'.repeat(1 << 20) + '\uDBFF';

const cases = [
  ['key with a lone low surrogate', 'set_store', { key: 'arg_target\uDFFF-x', value: 'changed' },
   bad('key', 'set_store', unpaired('DFFF', 10))],
  ['value with a lone high surrogate', 'set_store', { key: 'arg_a', value: 'a\uD800b' },
   bad('value', 'set_store', unpaired('D800', 1))],
  ['value ending in a high surrogate', 'set_store', { key: 'arg_b', value: 'x\uD800' },
   bad('value', 'set_store', unpaired('D800', 1))],
  ['value with reversed pair', 'set_store', { key: 'arg_b', value: '\uDE00\uD83D' },
   bad('value', 'set_store', unpaired('DE00', 0))],
  ['large value ending in a surrogate', 'set_store', { key: 'arg_large', value: large },
   bad('value', 'set_store', unpaired('DBFF', 1 << 20))],
  ['name with a lone surrogate', 'set_store\uD800', { key: 'arg_name', value: 'v' },
   bad('name', 'set_store\uFFFD', unpaired('D800', 9))],
  ['get with a bad key', 'get_store', { key: 'arg_target\uDFFF' }, bad('key', 'get_store', unpaired('DFFF', 10))],
  ['remove with a bad key', 'remove_store', { key: 'arg_target\uD800' },
   bad('key', 'remove_store', unpaired('D800', 10))],
  ['key of wrong type before a bad value', 'set_store', { key: 7, value: '\uD800' }, type('key', 'set_store', 'integer `7`')],
  ['bad key before a bad value', 'set_store', { key: '\uDC00', value: '\uD800' }, bad('key', 'set_store', unpaired('DC00', 0))],
  ['a pair and a nul stay whole', 'set_store', { key: 'arg_pair', value: '\uD83D\uDE00 ok\u0000end' }, ['resolved', null]],
  ['function key', 'set_store', { key: () => 'arg_f', value: 'v' }, missing('key', 'set_store')],
  ['function value', 'set_store', { key: 'arg_f', value() {} }, missing('value', 'set_store')],
  ['symbol key', 'get_store', { key: Symbol('arg') }, missing('key', 'get_store')],
  ['BigInt key', 'get_store', { key: 10n }, missing('key', 'get_store')],
  ['Proxy key', 'get_store', { key: new Proxy({}, {}) }, missing('key', 'get_store')],
  ['Proxy value', 'set_store', { key: 'arg_p', value: new Proxy(['v'], {}) }, missing('value', 'set_store')],
  ['throwing getter', 'set_store', throwing, missing('key', 'set_store')],
  ['String object', 'set_store', { key: new String('arg_s'), value: 'v' }, type('key', 'set_store', 'map')],
  ['integer', 'get_store', { key: 7 }, type('key', 'get_store', 'integer `7`')],
  ['floating point', 'get_store', { key: 1.5 }, type('key', 'get_store', 'floating point `1.5`')],
  ['boolean', 'get_store', { key: true }, type('key', 'get_store', 'boolean `true`')],
  ['null', 'get_store', { key: null }, type('key', 'get_store', 'null')],
  ['array', 'get_store', { key: ['arg'] }, type('key', 'get_store', 'sequence')],
  ['deep object', 'get_store', { key: deep(100, 'x') }, type('key', 'get_store', 'map')],
  ['arguments that are a function', 'get_store', () => {}, missing('key', 'get_store')],
  ['arguments that are an array', 'get_store', ['arg_target'], missing('key', 'get_store')],
  ['arguments that are a Proxy with a throwing trap', 'get_store',
   new Proxy({}, { ownKeys() { throw new Error('trap'); } }), missing('key', 'get_store')],
  ['members that cannot cross beside key and value', 'set_store',
   { key: 'arg_extra', value: 'kept', f() {}, s: Symbol('s'), b: 1n, p: new Proxy({}, {}),
     deep: deep(100, () => {}), bad: '\uD800', list: [() => {}, '\uDC00', 1n] }, ['resolved', null]],
  ['symbol name', Symbol('x'), {}, ['rejected', 'command Symbol(x) not found']],
  ['an object inside itself', 'get_store', { key: 'arg_target', cyclic }, ['resolved', 'original']],
  ['the window as a member', 'get_store', { key: 'arg_target', w: window }, ['resolved', 'original']],
  ['a member shared 2^40 times over', 'get_store', { key: 'arg_target', shared }, ['resolved', 'original']],
  ['a cyclic key', 'get_store', { key: cyclic }, type('key', 'get_store', 'map')],
  ['the target is still there', 'get_store', { key: 'arg_target' }, ['resolved', 'original']],
  ['the pair reads back', 'get_store', { key: 'arg_pair' }, ['resolved', '\uD83D\uDE00 ok\u0000end']],
];

assertEqual(await __NATIVE__.invoke('set_store', { key: 'arg_target', value: 'original' }), null);
const failures = [];
for (const [what, name, args, expected] of cases) {
  const outcome = await __NATIVE__.invoke(name, args).then(
    (value) => ['resolved', value], (error) => ['rejected', error]);
  if (JSON.stringify(outcome) !== JSON.stringify(expected)) {
    failures.push(what + ': expected ' + JSON.stringify(expected).slice(0, 300) + ', got ' +
                  JSON.stringify(outcome).slice(0, 300));
  }
}
// All at once, without waiting: each settles, in the order of the calls.
const order = [];
await Promise.all(cases.map(([what, name, args], index) =>
  __NATIVE__.invoke(name, args).then(() => order.push(index), () => order.push(index))));
assertEqual(order, cases.map((c, index) => index), 'calls made at once settle in order');
assert(failures.length === 0, failures.join('\n'));
return 'ok';
