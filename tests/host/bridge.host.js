// The bridge inside the real host: presence, round trips to the store,
// errors, order, and texts that must never turn into code.
assert(typeof __NATIVE__ === 'object' && typeof __NATIVE__.invoke === 'function',
       '__NATIVE__.invoke exists');

const awkward = [
  '',
  'plain',
  'quote " and \' and `backtick`',
  'back\\slash \\" \\\\',
  '</script><script>window.__pwned = 1</script>',
  '<!-- comment',
  'line\u2028separator\u2029paragraph',
  'nul \u0000 and controls \u0001\u001f\t\r\n',
  'emoji \ud83d\ude00 and \u00e9\u4e2d',
  '"); window.__pwned = 1; ("',
];
for (const [index, value] of awkward.entries()) {
  const key = 'awkward_' + index;
  assertEqual(await __NATIVE__.invoke('set_store', { key, value }), null, 'set_store ' + index);
  assertEqual(await __NATIVE__.invoke('get_store', { key }), value, 'get_store ' + index);
}
assertEqual(await __NATIVE__.invoke('get_store', { key: 'never stored' }), null);
assertEqual(await __NATIVE__.invoke('remove_store', { key: 'awkward_1' }), null);
assertEqual(await __NATIVE__.invoke('get_store', { key: 'awkward_1' }), null);
assert(window.__pwned === undefined, 'no reply text ran as code');

const rejection = async (promise) => {
  try { await promise; } catch (error) { return error; }
  throw new Error('expected a rejection');
};
assertEqual(await rejection(__NATIVE__.invoke('no_such_command', {})),
            'command no_such_command not found');
assertEqual(await rejection(__NATIVE__.invoke('', {})), 'command  not found');
for (const name of awkward) {
  assertEqual(await rejection(__NATIVE__.invoke('x' + name, {})), 'command x' + name + ' not found',
              'not-found text of an awkward name');
}
assertEqual(await rejection(__NATIVE__.invoke('get_store', {})),
            'invalid args `key` for command `get_store`: command get_store missing required key key');
assertEqual(await rejection(__NATIVE__.invoke('get_store')),
            'invalid args `key` for command `get_store`: command get_store missing required key key');
assertEqual(await rejection(__NATIVE__.invoke('set_store', { key: 'k', value: null })),
            'invalid args `value` for command `set_store`: invalid type: null, expected a string');
assertEqual(await rejection(__NATIVE__.invoke('set_store', { key: 7 })),
            'invalid args `key` for command `set_store`: invalid type: integer `7`, expected a string');

// Two calls without waiting settle in the order in which they were made.
const order = [];
const first = __NATIVE__.invoke('set_store', { key: 'order', value: 'x'.repeat(200000) })
  .then(() => order.push('first'));
const second = __NATIVE__.invoke('get_store', { key: 'order' }).then((value) => {
  order.push('second');
  return value.length;
});
const third = __NATIVE__.invoke('no_such', {}).catch(() => order.push('third'));
const [, length] = await Promise.all([first, second, third]);
assertEqual(order, ['first', 'second', 'third'], 'settling order');
assertEqual(length, 200000, 'the second call saw the first one\'s write');
return 'ok';
