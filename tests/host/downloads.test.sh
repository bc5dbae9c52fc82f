# The page's exports: a download link on a blob: address of the page is
# saved into the download folder under the suggested name, never over an
# existing file; the page stays where it is.
source "$HOST_TESTS_DIR/lib.sh"
downloads=$HOME/Downloads
mkdir -p "$downloads"
printf 'older export' >"$downloads/quorvane.json"

script=$(host_script export "
  window.__stillHere = true;
  const save = (name, text, type) => {
    const link = document.createElement('a');
    link.href = URL.createObjectURL(new Blob([text], { type }));
    link.download = name;
    document.body.appendChild(link);
    link.click();
    link.remove();
  };
  save('quorvane.json', '{\"pages\":{}}', 'application/json');
  await sleep(500);
  save('quorvane.json', '{\"pages\":{\"second\":1}}', 'application/json');
  await sleep(500);
  save('My page.md', '# My page', 'text/markdown');
  await sleep(500);
  save('../escape.md', 'nope', 'text/markdown');
  await sleep(1500);
  assert(window.__stillHere, 'a download replaced the page');
  return location.href;")
output=$("$HOST_RUN" "$script") || fail "host-run failed: $output"
expect_eq "$output" '"zephyrlume://localhost/"' "the page's address after the downloads"

wait_for_file() {
  for _ in $(seq 100); do [ -s "$1" ] && return 0; sleep 0.1; done
  fail "no file $1; the folder holds: $(ls -A "$downloads")"
}
wait_for_file "$downloads/quorvane (1).json"
wait_for_file "$downloads/quorvane (2).json"
wait_for_file "$downloads/My page.md"
expect_eq "$(cat "$downloads/quorvane.json")" 'older export' "the existing file"
expect_eq "$(cat "$downloads/quorvane (1).json")" '{"pages":{}}' "first export"
expect_eq "$(cat "$downloads/quorvane (2).json")" '{"pages":{"second":1}}' "second export"
expect_eq "$(cat "$downloads/My page.md")" '# My page' "Markdown export"
[ -e "$HOME/escape.md" ] && fail "a suggested name left the download folder"
ls -A "$downloads" >&2
exit 0
