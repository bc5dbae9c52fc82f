// The real page finds the bridge when its script starts, in the top
// document and in a frame, and its storage adapter reaches the real store.
assertEqual(IS_NATIVE, true, 'IS_NATIVE of the page');
const frame = document.createElement('iframe');
frame.src = '/';
const loaded = new Promise((resolve) => frame.addEventListener('load', resolve, { once: true }));
document.body.appendChild(frame);
await loaded;
assertEqual(frame.contentWindow.IS_NATIVE, undefined, 'a const of the frame is no window property');
const flag = await waitFor(() => frame.contentWindow.document.readyState === 'complete' &&
  frame.contentWindow.__NATIVE__ !== undefined);
assert(flag, 'the frame has __NATIVE__');
await nativeStore.set('host_test_key', 'through the adapter');
assertEqual(await __NATIVE__.invoke('get_store', { key: 'host_test_key' }), 'through the adapter');
return 'ok';
