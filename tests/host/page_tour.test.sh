# The first start shows the main tour: 400 ms after the first render the
# spotlight darkens the window around its centred box with the "welcome"
# step, "Step 1 of 6", and the buttons Skip and Next. A screenshot of the
# window with the tour is kept in the build's test artefacts. A real click
# on Skip ends the tour and stores its seen flag, and the next start shows
# no tour.
set -e
source "$HOST_TESTS_DIR/page_lib.sh"
start_window_manager

# Runs as soon as the page has loaded, before its start-up has read the
# store: the first render fills the breadcrumbs, the tour activates the
# overlay; both moments are taken as they happen.
early='
const beforeStartUp = typeof data === "undefined";
// When each 400 ms timer was set: the render and the tour timer may fall in
// one task, whose mutation records arrive only at its end, so the tour is
// timed from its timer, not from the render.
const timersOf400 = [];
const pageSetTimeout = window.setTimeout;
window.setTimeout = function (callback, delay, ...rest) {
  if (delay === 400) timersOf400.push(performance.now());
  return pageSetTimeout.call(this, callback, delay, ...rest);
};
let renderedAt = null, tourAt = null, tourAtRender = null;
new MutationObserver(() => {
  if (renderedAt !== null || !crumbs.childNodes.length) return;
  renderedAt = performance.now();
  tourAtRender = spotlightOverlay.classList.contains("active");
}).observe(crumbs, { childList: true });
new MutationObserver(() => {
  if (tourAt === null && spotlightOverlay.classList.contains("active")) tourAt = performance.now();
}).observe(spotlightOverlay, { attributes: true });
'
start_page tour '
say("ready", innerWidth, innerHeight);
assert(beforeStartUp, "the script came too late to watch the start-up");
await waitFor(() => tourAt !== null, 10000);
await waitFor(() => getComputedStyle(spotlightTooltip).opacity === "1", 5000);
const shown = (element) => getComputedStyle(element).display !== "none";
const box = rectOf(spotlightBox);
const timerSetAt = timersOf400.filter((at) => at <= tourAt);
say("timing", tourAtRender ? "shown-at-render" : "hidden-at-render",
  timerSetAt.length ? Math.round(tourAt - Math.min(...timerSetAt)) : -1);
say("step", onboardingMode, onboardingIndex, onboardingSteps[onboardingIndex].id, JSON.stringify(spotlightText.textContent),
  JSON.stringify(spotlightProgress.textContent),
  ["Back", "Skip", "Next", "Finish"].filter((name) => shown(document.getElementById("spotlight" + name))).join(","),
  [box.left, box.top, box.width, box.height].map(Math.round).join(","));
say("skip", centre(rectOf(spotlightSkip)));
await waitFor(() => !spotlightActive && !spotlightOverlay.classList.contains("active"), 20000);
say("skipped", onboardingMode === null ? "no-tour" : onboardingMode);
for (;;) await sleep(1000);' "$early"
take_window
said=$(page_said timing 15)
read -r shown delay <<<"$said"
expect_eq "$shown" hidden-at-render "the tour at the moment of the first render"
# A timer never fires early; how late it fires says how busy the machine
# is, not whether the page is right.
[ "$delay" -ge 395 ] || fail "the tour came $delay ms after the first 400 ms timer was set, before its 400 ms"
echo "note: the tour came $delay ms after the first 400 ms timer was set" >&2
step=$(page_said step 10)
expect_eq "$step" 'main 0 welcome "Welcome to Quorvane.Capture ideas, link them together, and watch your thinking turn into a living map." "Step 1 of 6" Skip,Next 470,340,260,120' \
  "mode, index, step, text, progress, buttons and centred box of the tour"
screenshot page_tour_welcome.png "$WINDOW"
screenshot page_tour_welcome_screen.png
click_said skip
said=$(page_said skipped 10)
expect_eq "$said" no-tour "the tour after Skip"
wait_for_db "SELECT value FROM kv WHERE key = 'zephyrlume_onboarding_seen';" true "the main tour's seen flag"
wmctrl -c Quorvane
wait_for_page_exit 20
expect_eq "$EXIT_STATUS" 0 "exit status after the close"

# With the flag stored, the next start shows no tour.
# A page timer of the same 400 ms, set after the start-up's, fires after
# the start-up's would have: the marker that the tour was not started.
start_page second_start '
await sleep(400);
await sleep(0);
say("second", spotlightActive || spotlightOverlay.classList.contains("active") ? "tour-shown" : "no-tour");
for (;;) await sleep(1000);'
said=$(page_said second 60)
expect_eq "$said" no-tour "the tour at the next start"
exit 0
