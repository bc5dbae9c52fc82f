// Hostile page bodies in the real engine under the real policy: each is shown
// as rich text and does nothing else; showing it leaves the stored record as
// it was. Then the page's script in a frame of its own address stays still.
await waitFor(() => typeof data !== 'undefined' && data && Array.isArray(path), 20000);
window.notReloaded = true;
const violations = [];
document.addEventListener('securitypolicyviolation', (event) => violations.push(event.blockedURI));
const roundTrip = () => __NATIVE__.invoke('get_store', { key: 'marker' });
const storedHome = async () => JSON.parse(await __NATIVE__.invoke('get_store', { key: storeKey })).pages.home.content;
const pixel = 'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==';
const coverOf = () => {
  const cover = editor.querySelector('div');
  return getComputedStyle(cover).position !== 'static' ? 'the body element is ' + getComputedStyle(cover).position : '';
};

const rows = [
  { name: 'a frame showing a page path', body: '<p>before</p><iframe src="/second"></iframe><p>after</p>',
    check: () => (document.querySelector('iframe') ? 'a frame is in the document' : '') },
  { name: 'a meta refresh', body: '<meta http-equiv="refresh" content="0;url=/reloaded">text',
    check: () => (editor.querySelector('meta') ? 'a meta element is in the body' : '') },
  { name: 'an image named after a document method', body: `<p><img name="createElement" src="${pixel}"> picture</p>`,
    check: () => (document.createElement !== Document.prototype.createElement ? 'document.createElement is shadowed' : '') },
  { name: "the dialogs' classes", body: '<div class="modal open">cover</div>', check: coverOf },
  { name: "the spotlight's id", body: '<div id="spotlightOverlay" class="active">cover</div>',
    check: () => (document.getElementById('spotlightOverlay') !== spotlightOverlay ? 'the id finds the body element' : coverOf()) },
  { name: 'svg with a script', body: '<svg onload="window.hit = 1"><script>window.hit = 2</script><circle r="5"></circle></svg>drawn',
    check: () => (window.hit ? 'ran ' + window.hit : editor.querySelector('script') ? 'a script is in the body' : '') },
  { name: 'javascript: links', body: '<span contenteditable="false"><a href="javascript:window.hit=3">follow</a></span>',
    act: () => editor.querySelector('a').click(),
    check: () => (window.hit ? 'ran ' + window.hit : editor.querySelector('a[href]') ? 'the script address is kept' : '') },
  { name: 'a foreign image', body: '<img src="https://foreign.example/picture.png">',
    // The policy's report of the blocked load is the sign that it was tried.
    act: () => waitFor(() => violations.some((address) => address.startsWith('https://foreign.example')), 20000),
    check: () => {
      const image = editor.querySelector('img');
      if (!image) return 'the image is gone';
      return image.naturalWidth !== 0 ? 'the foreign image loaded' : '';
    } },
];

const problems = [];
for (const row of rows) {
  data.pages.home.content = row.body;
  await doSave();
  render();
  if (row.act) await row.act();
  // The render's autosave and a round trip after it: anything the body set off
  // before then has happened.
  await waitFor(() => saveTimer === null, 20000);
  await roundTrip();
  const problem = row.check();
  if (problem) problems.push(row.name + ': ' + problem);
  if ((await storedHome()) !== row.body) problems.push(row.name + ': the stored body changed');
  if (window.notReloaded !== true) problems.push(row.name + ': the page reloaded');
}
assertEqual(problems, [], 'hostile bodies');

// A frame of the page's own address. Had its script started, it would have
// read the store and written back, in its compact form, the notebook stored
// now with blanks; the frame's reads and ours alternate in the host's order.
clearTimeout(saveTimer);
saveTimer = null;
const spaced = JSON.stringify(data, null, 1);
await __NATIVE__.invoke('set_store', { key: storeKey, value: spaced });
const frame = document.createElement('iframe');
frame.src = '/framed';
await new Promise((resolve) => {
  frame.addEventListener('load', resolve, { once: true });
  document.body.appendChild(frame);
});
for (let i = 0; i < 12; i++) await roundTrip();
assertEqual(frame.contentDocument.getElementById('crumbs').childElementCount, 0, 'crumbs rendered in the frame');
assertEqual((await __NATIVE__.invoke('get_store', { key: storeKey })) === spaced, true, 'the stored notebook untouched by the frame');
return 'ok';
