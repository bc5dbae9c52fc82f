// Search results write each page's stamp exactly as toLocaleString does in
// this engine, and nothing for a page without a usable stamp. Run by
// search_dates_locales.test.sh under several languages and time zones as well.
await waitFor(() => typeof data === 'object' && data && searchResults.firstChild);
const stamps = [
  0, 1, -1, 999.5, 86399999, 951782400000, 1700000000000, 1700000000000.75, 1711846799999, 1711846800000,
  1730595600000, 1767225599999, 253402300799999, 8.64e15, -8.64e15, -62198755200000, 8.64e15 + 1, -8.64e15 - 1,
  Date.UTC(2026, 11, 16, 12, 0, 0), Date.UTC(1969, 6, 20, 20, 17, 40),
];
const noStamps = [null, undefined, Infinity, -Infinity, NaN];
const pages = { home: { id: 'home', title: 'Home', content: '' } };
stamps.forEach((stamp, index) => { pages['s' + index] = { title: 'Dated ' + index, content: '', updated: stamp }; });
noStamps.forEach((stamp, index) => {
  const record = { title: 'Dated none ' + index, content: '' };
  if (stamp !== undefined) record.updated = stamp;
  pages['n' + index] = record;
});
data = { pages };
runSearch('dated');
const shown = Array.from(searchResults.children).map((row) => row.querySelector('small').textContent);
const expected = stamps.map((stamp) => new Date(stamp).toLocaleString()).concat(noStamps.map(() => ''));
assertEqual(shown, expected, 'the dates of the search results');
return { language: navigator.language, zone: Intl.DateTimeFormat().resolvedOptions().timeZone, sample: shown[6] };
