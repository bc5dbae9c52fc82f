// Every document of the main window, frames included, has the bridge, and
// replies reach the frame that asked.
await __NATIVE__.invoke('set_store', { key: 'from_main', value: 'main frame' });
const frame = document.createElement('iframe');
frame.src = '/inner?frame=1';
const loaded = new Promise((resolve) => frame.addEventListener('load', resolve, { once: true }));
document.body.appendChild(frame);
await loaded;
const inner = frame.contentWindow;
assert(inner.__NATIVE__ && inner.__NATIVE__ !== __NATIVE__, 'the frame has a bridge of its own');
assertEqual(await inner.__NATIVE__.invoke('get_store', { key: 'from_main' }), 'main frame');
await inner.__NATIVE__.invoke('set_store', { key: 'from_frame', value: 'inner frame' });
assertEqual(await __NATIVE__.invoke('get_store', { key: 'from_frame' }), 'inner frame');
return 'ok';
