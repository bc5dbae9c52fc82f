// The window never leaves the page for the empty documents about:blank and
// about:srcdoc: neither a frame nor the window itself goes there, by link,
// by address or by srcdoc. Each attempt is followed by two bridge round
// trips: the host has then decided the navigation and the web process has
// had its turn to carry it out, so a refused one has had every chance to
// show.
window.__stillHere = 'yes';
const roundTrips = async () => {
  await __NATIVE__.invoke('get_store', { key: 'empty_documents' });
  await __NATIVE__.invoke('get_store', { key: 'empty_documents' });
};
const clickLink = (doc, href) => {
  const a = doc.createElement('a');
  a.href = href;
  doc.body.appendChild(a);
  a.click();
};

const frame = document.createElement('iframe');
frame.src = '/inner';
let loads = 0;
const loaded = new Promise((resolve) => frame.addEventListener('load', resolve, { once: true }));
frame.addEventListener('load', () => { loads += 1; });
document.body.appendChild(frame);
await loaded;
frame.contentWindow.__stillHere = 'inner';

const inFrame = [
  ['frame location to about:blank', () => { frame.contentWindow.location.href = 'about:blank'; }],
  ['frame location to about:srcdoc', () => { frame.contentWindow.location.href = 'about:srcdoc'; }],
  ['link in the frame to about:blank', () => clickLink(frame.contentDocument, 'about:blank')],
  ['frame src about:blank', () => { frame.src = 'about:blank'; }],
  ['frame srcdoc', () => { frame.srcdoc = '<p>elsewhere</p>'; }],
];
for (const [what, attempt] of inFrame) {
  attempt();
  await roundTrips();
  assertEqual(loads, 1, what + ': the frame loaded another document');
  assertEqual(frame.contentWindow.__stillHere, 'inner', what + ': the frame left the page');
  assertEqual(frame.contentWindow.location.href, 'zephyrlume://localhost/inner', what);
}
frame.remove();

const inWindow = [
  ['link to about:blank', () => clickLink(document, 'about:blank')],
  ['link to about:srcdoc', () => clickLink(document, 'about:srcdoc')],
  ['location to about:blank', () => { location.href = 'about:blank'; }],
  ['location.replace to about:srcdoc', () => { location.replace('about:srcdoc'); }],
];
for (const [what, attempt] of inWindow) {
  attempt();
  // A window that left the page never comes back here: host-run then
  // reports that the script did not finish.
  await roundTrips();
  assertEqual(window.__stillHere, 'yes', what + ': the page was replaced');
  assertEqual(location.href, 'zephyrlume://localhost/', what);
}
return 'ok';
