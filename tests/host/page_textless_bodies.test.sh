# Bodies that hold no text (a drawing, a video, empty elements) take typing
# with the real keyboard: a click in the body and keys put the text after the
# body's content, and the store gets the body and what was typed, nothing
# the page added to show it.
set -e
source "$HOST_TESTS_DIR/page_lib.sh"
seed_store zephyrlume_onboarding_seen true zephyrlume_newpage_tour_seen true
start_window_manager

# Each case: the body, the keys typed after a click in it, what is stored.
# A line begun after the body's content stays a line of its own.
svg='<svg><rect width="10" height="10"></rect></svg>'
BODIES=("$svg" '<video></video>' '<div></div>' '<p></p><b></b>' '<hr>' "$svg")
KEYS=(xy xy xy xy xy Return)
STORED=("${svg}xy" '<video></video>xy' '<div></div>xy' '<p></p><b></b>xy' '<hr>xy' "$svg<br><div><br></div>")
bodies_json=$(printf '%s\n' "${BODIES[@]}" | jq -R . | jq -sc .)

start_page textless '
const bodies = '"$bodies_json"';
for (let n = 0; n < bodies.length; n++) {
  const id = "t" + n;
  data.pages[id] = { id: id, title: "Body " + n, content: bodies[n], updated: 1 };
  await go(id);
  editor.blur();
  getSelection().removeAllRanges();
  const box = await settledRect(editor);
  say("editor-" + n, centre(box));
  if (n === 0) say("ready", innerWidth, innerHeight);
  await waitFor(() => document.activeElement === editor, 20000);
  say("focused-" + n);
  await waitFor(() => data.pages[id].content !== bodies[n] && saveTimer === null, 20000);
}
for (;;) await sleep(1000);'
take_window
for n in "${!BODIES[@]}"; do
  click_said "editor-$n" 30
  page_said "focused-$n" 30 >/dev/null
  case ${KEYS[$n]} in
    Return) xdotool key Return ;;
    *) xdotool type --delay 40 "${KEYS[$n]}" ;;
  esac
  wait_for_db "SELECT json_extract(value, '\$.pages.t$n.content') FROM kv WHERE key = 'zephyrlume_data_v1';" \
    "${STORED[$n]}" "body $n (${BODIES[$n]}) after the keys ${KEYS[$n]}" 20
done
exit 0
