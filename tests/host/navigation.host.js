// The web view stays on the page origin: links, assignments of the address
// and window.open to anywhere else are refused, and the document survives.
// host-run: no-navigation
// (host-run fails the run as soon as the main frame starts another load.)
window.__stillHere = 'yes';
// Two bridge round trips after an attempt: the first is answered after the
// host has decided on the navigation, the second after a load that the
// decision let start would have reached the host.
const roundTrips = async () => {
  await __NATIVE__.invoke('get_store', { key: 'marker' });
  await __NATIVE__.invoke('get_store', { key: 'marker' });
};
const tries = [
  () => { const a = document.createElement('a'); a.href = 'https://example.com/'; document.body.appendChild(a); a.click(); },
  () => { const a = document.createElement('a'); a.href = 'file:///etc/hostname'; document.body.appendChild(a); a.click(); },
  () => { location.href = 'https://example.com/elsewhere'; },
  () => { location.href = 'data:text/html,<p>hello</p>'; },
  () => { const a = document.createElement('a'); a.href = 'https://example.com/'; a.target = '_blank'; document.body.appendChild(a); a.click(); },
];
for (const [index, attempt] of tries.entries()) {
  attempt();
  await roundTrips();
  assertEqual(window.__stillHere, 'yes', 'attempt ' + index + ' replaced the page');
  assertEqual(location.origin, 'zephyrlume://localhost', 'attempt ' + index + ' origin');
}
assertEqual(window.open('https://example.com/'), null, 'window.open opens nothing');
assertEqual(window.open('/other'), null, 'window.open opens no second window on the origin either');
return 'ok';
