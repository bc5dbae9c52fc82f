// Accessors that the page puts on the shared prototypes never run while an
// object holding the run's key is within their reach, and invoke keeps
// working under them.
const names = ['get', 'set', 'value', 'token', 'then', 'toJSON'];
const prototypes = [Object.prototype, Array.prototype];
const seen = [];
const looksLikeKey = (text) => typeof text === 'string' && /[0-9a-f]{32}/.test(text);

// Walks what an accessor saw through own data properties only, so the walk
// itself runs no accessor.
const holdsKey = (root) => {
  const stack = [root];
  const visited = new Set();
  while (stack.length) {
    const item = stack.pop();
    if (looksLikeKey(item)) return true;
    if ((typeof item !== 'object' && typeof item !== 'function') || item === null) continue;
    if (visited.has(item)) continue;
    visited.add(item);
    for (const own of Reflect.ownKeys(item)) {
      const descriptor = Reflect.getOwnPropertyDescriptor(item, own);
      if (descriptor && 'value' in descriptor) stack.push(descriptor.value);
    }
  }
  return false;
};

const install = () => {
  for (const prototype of prototypes) {
    for (const name of names) {
      Reflect.defineProperty(prototype, name, {
        __proto__: null,
        get() { seen.push(this); return undefined; },
        set(value) { seen.push(this, value); },
        configurable: true,
      });
    }
  }
};
const remove = () => {
  for (const prototype of prototypes) for (const name of names) Reflect.deleteProperty(prototype, name);
};

// The accessors do see what plain objects carry, so a miss below means
// the bridge kept its objects away from them, not that they are blind.
install();
({ token: 'probe' }).value;
remove();
assert(seen.length === 1 && seen[0].token === 'probe', 'the accessors record what they see');
seen.length = 0;

const outcomes = [];
install();
try {
  const settled = (promise) => promise.then((value) => ['resolved', value], (error) => ['rejected', error]);
  outcomes.push(await settled(__NATIVE__.invoke('set_store', { key: 'guarded', value: 'v1' })));
  outcomes.push(await settled(__NATIVE__.invoke('get_store', { key: 'guarded' })));
  outcomes.push(await settled(__NATIVE__.invoke('get_store', { key: 'absent' })));
  outcomes.push(await settled(__NATIVE__.invoke('no_such', {})));
  outcomes.push(await settled(__NATIVE__.invoke('get_store')));
  const both = [__NATIVE__.invoke('set_store', { key: 'guarded', value: 'v2' }),
                __NATIVE__.invoke('get_store', { key: 'guarded' })];
  outcomes.push(await settled(both[0]), await settled(both[1]));
} finally {
  remove();
}
const leaks = seen.filter(holdsKey);
assert(leaks.length === 0, leaks.length + ' of ' + seen.length + ' things an accessor saw hold the key');
assertEqual(outcomes, [
  ['resolved', null],
  ['resolved', 'v1'],
  ['resolved', null],
  ['rejected', 'command no_such not found'],
  ['rejected', 'invalid args `key` for command `get_store`: command get_store missing required key key'],
  ['resolved', null],
  ['resolved', 'v2'],
], 'invoke under accessors on the prototypes');
return 'ok';
