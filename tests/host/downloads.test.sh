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
  // Each download waits until the shell has seen the one before it on disk,
  // so that the numbered names follow the order of the saves.
  const step = async (name) => {
    await __NATIVE__.invoke('set_store', { key: 'ready', value: name });
    await waitFor(async () => (await __NATIVE__.invoke('get_store', { key: 'step' })) === name, 30000);
  };
  save('quorvane.json', '{\"pages\":{}}', 'application/json');
  await step('first');
  save('quorvane.json', '{\"pages\":{\"second\":1}}', 'application/json');
  await step('second');
  save('My page.md', '# My page', 'text/markdown');
  await step('markdown');
  save('../escape.md', 'nope', 'text/markdown');
  save('last.md', 'last', 'text/markdown');
  await step('last');
  assert(window.__stillHere, 'a download replaced the page');
  return location.href;")
"$HOST_RUN" "$script" >"$TEST_HOME/result" 2>"$TEST_HOME/errors" &
pid=$!
wait_until_ready first
wait_for_file "$downloads/quorvane (1).json"
set_step first
wait_until_ready second
wait_for_file "$downloads/quorvane (2).json"
set_step second
wait_until_ready markdown
wait_for_file "$downloads/My page.md"
set_step markdown
# The download after the one with the escaping name is the marker that the
# escaping one was dealt with.
wait_until_ready last
wait_for_file "$downloads/last.md"
set_step last
wait_for_exit "$pid" 60
expect_eq "$EXIT_STATUS" 0 "host-run: $(cat "$TEST_HOME/errors")"
expect_eq "$(cat "$TEST_HOME/result")" '"zephyrlume://localhost/"' "the page's address after the downloads"
expect_eq "$(cat "$downloads/quorvane.json")" 'older export' "the existing file"
expect_eq "$(cat "$downloads/quorvane (1).json")" '{"pages":{}}' "first export"
expect_eq "$(cat "$downloads/quorvane (2).json")" '{"pages":{"second":1}}' "second export"
expect_eq "$(cat "$downloads/My page.md")" '# My page' "Markdown export"
outside=$(find "$HOME" -name '*escape*' -not -path "$downloads/*")
[ -z "$outside" ] || fail "a suggested name left the download folder: $outside"
ls -A "$downloads" >&2
exit 0
