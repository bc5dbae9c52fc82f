// Search and side-panel lists in the real host (host-run script; run it with
// host_lists.sh, which also reads the web process's memory). Generates
// 10,000 pages of about 1 KB, times search keystrokes from the input event to
// the next frame, and a render of 20,000 pages whose ids all hold a quote
// against the same with plain ids; then, as the engine's floor, the same
// rows built and taken down without the search. Returns `ratio NAME VALUE`
// lines.
await waitFor(() => typeof data === 'object' && data);
// Out of host-run's own evaluation, so the page runs as it does for a user.
await new Promise((resolve) => setTimeout(resolve, 0));
const words = 'lorem ipsum dolor sit amet consectetur adipiscing elit sed do eiusmod tempor incididunt ut labore et dolore magna aliqua'.split(' ');
let seed = 12345;
const random = () => { seed = (seed * 1103515245 + 12345) % 2147483648; return seed / 2147483648; };
function notebookOf(count, idOf) {
  const pages = {};
  const link = (index) => '<span class="link-word pulse" data-id="' + idOf(index) + '" contenteditable="false">' + words[index % words.length] + '</span>';
  for (let index = 0; index < count; index++) {
    let body = '';
    while (body.length < 900) body += words[Math.floor(random() * words.length)] + ' ';
    const children = [2 * index + 1, 2 * index + 2].filter((child) => child < count && child % 100 !== 37);
    const content = '<div>' + body.slice(0, 450) + '<b>' + words[index % words.length] + '</b> ' + children.map(link).join(' ') + '</div><div>' + body.slice(450) + '</div>';
    pages[idOf(index)] = { id: idOf(index), title: 'Page ' + index + ' ' + words[index % words.length], content: content, updated: 1700000000000 + Math.floor(random() * 1000000) };
  }
  return { pages };
}
const nextFrame = () => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const show = (notebook) => { data = notebook; current = 'home'; path = ['home']; render(); clearTimeout(saveTimer); };

searchBox.value = '';
show(notebookOf(10000, (index) => (index === 0 ? 'home' : 'p' + (1700000000000 + index))));
slidePanel.classList.add('open');
await nextFrame();
async function keystroke(query) {
  searchBox.value = query;
  const began = performance.now();
  searchBox.dispatchEvent(new Event('input'));
  await nextFrame();
  return performance.now() - began;
}
// Broad queries match every page, narrow ones one page; each follows a broad
// one, so the old rows are taken down within the keystroke.
const broad = [];
const narrow = [];
for (let run = 0; run < 5; run++) {
  broad.push(await keystroke(run % 2 ? 'page' : 'pa'));
  narrow.push(await keystroke('page ' + (1234 + run)));
  await keystroke('p');
}
searchBox.value = '';
runSearch('');

const renderTime = async (idOf) => {
  show(notebookOf(20000, idOf));
  const times = [];
  for (let run = 0; run < 3; run++) {
    const began = performance.now();
    render();
    times.push(performance.now() - began);
    clearTimeout(saveTimer);
  }
  return median(times);
};
const plain = await renderTime((index) => (index === 0 ? 'home' : 'p' + index));
const quoted = await renderTime((index) => (index === 0 ? 'home' : 'p"' + index));
data.pages = { home: data.pages.home };

await __NATIVE__.invoke('set_store', { key: 'bench_state', value: 'searched' });
await waitFor(async () => (await __NATIVE__.invoke('get_store', { key: 'bench_state' })) === 'measured', 60000);
// The engine's own floor: the same rows (same markup and inline style, the
// date text of one result) built straight into the list without the search,
// its formatter or the rows' listeners, and those rows taken down again,
// each to the next frame. Measured after the memory reading, which it would
// otherwise raise.
const bareBuild = [];
const bareTeardown = [];
const searchedPages = notebookOf(10000, (index) => (index === 0 ? 'home' : 'p' + index)).pages;
const stampOfOne = searchStampFormatter()(searchedPages.home);
for (let run = 0; run < 5; run++) {
  searchResults.replaceChildren();
  await nextFrame();
  let began = performance.now();
  const rows = document.createDocumentFragment();
  for (const id of Object.keys(searchedPages)) {
    const row = document.createElement('div');
    row.style.padding = '4px';
    const title = document.createElement('strong');
    title.textContent = searchedPages[id].title;
    const stamp = document.createElement('small');
    stamp.setAttribute('style', 'margin-left:4px;font-size:11px;color:var(--muted)');
    stamp.textContent = stampOfOne;
    row.append(title, stamp);
    rows.appendChild(row);
  }
  searchResults.appendChild(rows);
  await nextFrame();
  bareBuild.push(performance.now() - began);
  began = performance.now();
  searchResults.replaceChildren();
  await nextFrame();
  bareTeardown.push(performance.now() - began);
}
searchResults.replaceChildren();
return [
  'search broad ms: ' + broad.map(Math.round).join(' '),
  'search narrow ms: ' + narrow.map(Math.round).join(' '),
  'bare 10,000 rows ms: built ' + bareBuild.map(Math.round).join(' ') + ', taken down ' + bareTeardown.map(Math.round).join(' '),
  'render 20,000 pages ms: plain ' + Math.round(plain) + ', quoted ids ' + Math.round(quoted),
  'ratio page_search_broad_ms_over_budget_500ms ' + (median(broad) / 500).toFixed(3),
  'ratio page_search_narrow_ms_over_budget_100ms ' + (median(narrow) / 100).toFixed(3),
  'ratio page_search_broad_over_bare_rows ' + (median(broad) / median(bareBuild)).toFixed(2),
  'ratio page_search_narrow_over_bare_teardown ' + (median(narrow) / median(bareTeardown)).toFixed(2),
  'ratio page_render_quoted_ids_over_plain ' + (quoted / plain).toFixed(2),
].join('\n');
