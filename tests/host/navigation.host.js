// The web view stays on the page origin: links, assignments of the address
// and window.open to anywhere else are refused, and the document survives.
window.__stillHere = 'yes';
const tries = [
  () => { const a = document.createElement('a'); a.href = 'https://example.com/'; document.body.appendChild(a); a.click(); },
  () => { const a = document.createElement('a'); a.href = 'file:///etc/hostname'; document.body.appendChild(a); a.click(); },
  () => { location.href = 'https://example.com/elsewhere'; },
  () => { location.href = 'data:text/html,<p>hello</p>'; },
  () => { const a = document.createElement('a'); a.href = 'https://example.com/'; a.target = '_blank'; document.body.appendChild(a); a.click(); },
];
for (const [index, attempt] of tries.entries()) {
  attempt();
  await sleep(400);
  assertEqual(window.__stillHere, 'yes', 'attempt ' + index + ' replaced the page');
  assertEqual(location.origin, 'zephyrlume://localhost', 'attempt ' + index + ' origin');
}
assertEqual(window.open('https://example.com/'), null, 'window.open opens nothing');
assertEqual(window.open('/other'), null, 'window.open opens no second window on the origin either');
return 'ok';
