// Every answer of the page origin carries its type as a header: one
// Content-Type value, text/html, for the root, the page by name, a path that
// names no asset, and with a query and a fragment.
for (const address of ['/', '/index.html', '/no/such/page', '/index.html?x=1#top']) {
  const response = await fetch(address);
  assertEqual(response.status, 200, address + ': status');
  assertEqual(response.headers.get('Content-Type'), 'text/html', address + ': Content-Type');
  const types = [...response.headers].filter(([name]) => name.toLowerCase() === 'content-type');
  assertEqual(types, [['content-type', 'text/html']], address + ': Content-Type headers');
}
return 'ok';
