// Posts that do not come through this run's bridge get no reply at all and
// reach no command; the token is nowhere the page's code can read it.
const handler = window.webkit.messageHandlers.quorvaneBridge;
assert(handler, 'the bridge handler is registered');
const write = { name: 'set_store', args: { key: 'forged', value: 'x' }, origin: location.origin };
const forged = [
  write,
  { ...write, token: '' },
  { ...write, token: 'f'.repeat(32) },
  { ...write, token: 12345 },
  'set_store',
  JSON.stringify({ ...write, token: 'f'.repeat(32) }),
  null,
  [write],
];
const PENDING = {};
for (const [index, message] of forged.entries()) {
  const outcome = await Promise.race([
    handler.postMessage(message).then((value) => ['resolved', value], (error) => ['rejected', String(error)]),
    sleep(300).then(() => PENDING),
  ]);
  assert(outcome === PENDING, 'forged post ' + index + ' got an answer: ' + JSON.stringify(outcome));
}
assertEqual(await __NATIVE__.invoke('get_store', { key: 'forged' }), null, 'no forged write happened');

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
const originalStringify = JSON.stringify;
const originalThen = Promise.prototype.then;
const originalApply = Reflect.apply;
JSON.stringify = function (...args) { seen.push(args[0]); return originalStringify.apply(this, args); };
Promise.prototype.then = function (...args) { seen.push(this); return originalThen.apply(this, args); };
Reflect.apply = function (...args) { seen.push(args); return originalApply(...args); };
Object.defineProperty(Object.prototype, 'token', {
  set(value) { seen.push(value); }, get() { return undefined; }, configurable: true,
});
let value;
try {
  value = await __NATIVE__.invoke('get_store', { key: 'forged' });
} finally {
  JSON.stringify = originalStringify;
  Promise.prototype.then = originalThen;
  Reflect.apply = originalApply;
  delete Object.prototype.token;
}
assertEqual(value, null, 'the bridge works with patched built-ins');
const leak = seen.some((item) => {
  try { return looksLikeToken(originalStringify(item)); } catch (error) { return false; }
});
assert(!leak, 'a patched built-in saw the token');
return 'ok';
