// Calls that do not come through this run's bridge get no answer at all and
// reach no command; the token is nowhere the page's code can read it.
const endpoint = location.origin + '/.bridge/invoke';
const call = JSON.stringify({ origin: location.origin, args: { key: 'forged' }, slots: [[null, 9], ['value', 1]] }) +
  '\nset_storex';
// [token header, body]: the token counts only in its header, and only
// this run's.
const forged = [
  [undefined, call],
  ['', call],
  ['f'.repeat(32), call],
  ['F'.repeat(32), call],
  ['0'.repeat(31), call],
  ['0'.repeat(33), call],
  [undefined, call.replace('{', '{"token":"' + 'f'.repeat(32) + '",')],
  ['f'.repeat(32), 'set_store'],
  [undefined, ''],
  [undefined, '\n'],
  ['f'.repeat(32), 'not json\nset_storex'],
];
const answered = [];
const requests = forged.map(([token, body], index) =>
  fetch(endpoint, { method: 'POST', body, headers: token === undefined ? {} : { 'Bridge-Token': token } }).then(
    () => answered.push(index), () => answered.push(index)));
// Requests are taken in the order they came, and judged as they are taken: once
// a real call made after them is answered, any answer to them has come.
assertEqual(await __NATIVE__.invoke('get_store', { key: 'forged' }), null, 'no forged write happened');
assertEqual(answered, [], 'forged calls got an answer');
assert(requests.length === forged.length);
assert(window.webkit === undefined || !window.webkit.messageHandlers ||
       window.webkit.messageHandlers.quorvaneBridge === undefined, 'no other way in is left open');

// A GET of the bridge's path, or a POST elsewhere, is answered with the page.
for (const [path, method] of [['/.bridge/invoke', 'GET'], ['/other', 'POST']]) {
  const response = await fetch(path, { method, body: method === 'POST' ? 'x' : undefined });
  assertEqual(response.status, 200, method + ' ' + path);
  assert((await response.text()).includes('<title>'), method + ' ' + path + ' gives the page');
}

// Nothing on the page's side holds a text that looks like the token.
const looksLikeToken = (value) => typeof value === 'string' && /[0-9a-f]{32}/.test(value);
for (const name of Object.getOwnPropertyNames(window)) {
  let value;
  try { value = window[name]; } catch (error) { continue; }
  assert(!looksLikeToken(value), 'window.' + name + ' looks like the token');
}
assert(!looksLikeToken(Function.prototype.toString.call(__NATIVE__.invoke)), 'invoke source shows no token');
assert(Object.isFrozen(__NATIVE__), '__NATIVE__ cannot be swapped out');

// Patched built-ins that the bridge uses see no token either.
const seen = [];
const originals = {
  stringify: JSON.stringify, then: Promise.prototype.then, apply: Reflect.apply, fetch: window.fetch,
  arrayBuffer: Response.prototype.arrayBuffer, decode: TextDecoder.prototype.decode,
};
JSON.stringify = function (...args) { seen.push(args[0]); return originals.stringify.apply(this, args); };
Promise.prototype.then = function (...args) { seen.push(this); return originals.then.apply(this, args); };
Reflect.apply = function (...args) { seen.push(args); return originals.apply(...args); };
window.fetch = function (...args) { seen.push(args); return originals.fetch.apply(this, args); };
Response.prototype.arrayBuffer = function () { seen.push(this); return originals.arrayBuffer.call(this); };
TextDecoder.prototype.decode = function (...args) { seen.push(args); return originals.decode.apply(this, args); };
let value;
try {
  value = await __NATIVE__.invoke('get_store', { key: 'forged' });
} finally {
  JSON.stringify = originals.stringify;
  Promise.prototype.then = originals.then;
  Reflect.apply = originals.apply;
  window.fetch = originals.fetch;
  Response.prototype.arrayBuffer = originals.arrayBuffer;
  TextDecoder.prototype.decode = originals.decode;
}
assertEqual(value, null, 'the bridge works with patched built-ins');
const leak = seen.some((item) => {
  try { return looksLikeToken(originals.stringify(item)); } catch (error) { return false; }
});
assert(!leak, 'a patched built-in saw the token');
return 'ok';
