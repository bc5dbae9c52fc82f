# The style sheet as the real engine parsed it: every declared property is
# there (itself, its longhands or its -webkit- form; other engines' prefixes
# aside), a link word has a dotted underline, and in the dark theme the closed
# zoom select is drawn with the rule's background and text colours.
set -e
source "$HOST_TESTS_DIR/page_lib.sh"
seed_store zephyrlume_onboarding_seen true zephyrlume_theme dark
start_window_manager

start_page style_sheet '
// Rules and declarations as written in the style element, in order.
const parseSheet = (text) => {
  text = text.replace(/\/\*[\s\S]*?\*\//g, "");
  let at = 0;
  const block = () => {
    const rules = [];
    for (;;) {
      while (at < text.length && /\s/.test(text[at])) at++;
      if (at >= text.length || text[at] === "}") { at++; return rules; }
      const open = text.indexOf("{", at);
      const prelude = text.slice(at, open).trim();
      at = open + 1;
      if (prelude.startsWith("@media") || prelude.startsWith("@keyframes")) {
        rules.push({ prelude, rules: block() });
      } else {
        const close = text.indexOf("}", at);
        const declarations = text.slice(at, close).split(";").map((d) => d.trim()).filter(Boolean)
          .map((d) => d.slice(0, d.indexOf(":")).trim().toLowerCase());
        at = close + 1;
        rules.push({ prelude, declarations });
      }
    }
  };
  return block();
};
// Shorthands whose longhands do not begin with their own name.
const longhandsOf = {
  inset: ["top", "right", "bottom", "left"],
  gap: ["row-gap", "column-gap"],
  "border-radius": ["border-top-left-radius", "border-top-right-radius", "border-bottom-right-radius", "border-bottom-left-radius"],
};
const dropped = [];
const compare = (written, parsed, where) => {
  if (written.length !== parsed.length) {
    dropped.push(where + ": " + written.length + " rules written, " + parsed.length + " parsed");
    return;
  }
  written.forEach((rule, index) => {
    const engineRule = parsed[index];
    if (rule.rules) return compare(rule.rules, Array.from(engineRule.cssRules), where + " " + rule.prelude);
    const style = engineRule.style;
    const names = Array.from(style);
    for (const name of rule.declarations) {
      if (name.startsWith("-moz-") || name.startsWith("-ms-")) continue;
      if (style.getPropertyValue(name) !== "") continue;
      const longhands = longhandsOf[name] || names.filter((n) => n.startsWith(name + "-"));
      if (longhands.some((n) => style.getPropertyValue(n) !== "")) continue;
      if (style.getPropertyValue("-webkit-" + name) !== "") continue;
      dropped.push(rule.prelude + " { " + name + " }");
    }
  });
};
const styleElement = document.querySelector("style");
compare(parseSheet(styleElement.textContent), Array.from(styleElement.sheet.cssRules), "sheet");
say("dropped", JSON.stringify(dropped));

data.pages.home.content = "a <span class=\"link-word pulse\" data-id=\"home\" contenteditable=\"false\">word</span>";
render();
const link = editor.querySelector(".link-word");
say("link", getComputedStyle(link).textDecorationLine, getComputedStyle(link).textDecorationStyle);

// Still, so the screenshot shows the final colours.
await waitFor(() => document.documentElement.getAttribute("data-theme") === "dark" && document.getAnimations().length === 0, 20000);
const select = viewZoom.getBoundingClientRect();
say("select", Math.round(select.left), Math.round(select.top), Math.round(select.width), Math.round(select.height));
say("ready", innerWidth, innerHeight);
for (;;) await sleep(1000);'

expect_eq "$(page_said dropped 60)" '[]' "declarations the engine dropped"
expect_eq "$(page_said link)" 'underline dotted' "the link word's text-decoration line and style"

take_window
read -r x y width height <<<"$(page_said select)"
read -r window_x window_y <<<"$(xwininfo -id "$WINDOW" | awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4} END {print x, y}')"
screenshot style_sheet_dark_select.png
shot=$ARTIFACTS_DIR/style_sheet_dark_select.png
# Inside the pill's border and round ends.
colours=$(convert "$shot" -crop "$((width - 24))x$((height - 8))+$((window_x + x + 12))+$((window_y + y + 4))" +repage \
  -format %c histogram:info:- | sort -rn)
face=$(printf '%s\n' "$colours" | head -1 | sed 's/.*(\([0-9]*\),\([0-9]*\),\([0-9]*\)).*/\1 \2 \3/')
read -r red green blue <<<"$face"
# The dark theme's --bg-elevated is #0f172a, its --ink #e5e7eb.
[ $((red - 15)) -ge -3 ] && [ $((red - 15)) -le 3 ] && [ $((green - 23)) -ge -3 ] && [ $((green - 23)) -le 3 ] &&
  [ $((blue - 42)) -ge -3 ] && [ $((blue - 42)) -le 3 ] ||
  fail "the closed select's face is rgb($red,$green,$blue), not the dark theme's #0f172a; colours: $(printf '%s\n' "$colours" | head -5)"
text_pixels=$(printf '%s\n' "$colours" | awk -F'[(,)]' '{ if ($2 + $3 + $4 >= 600) n += $1 } END { print n + 0 }')
[ "$text_pixels" -ge 20 ] || fail "the select's text is not drawn in the light ink: $text_pixels light pixels; colours: $(printf '%s\n' "$colours" | head -5)"
exit 0
