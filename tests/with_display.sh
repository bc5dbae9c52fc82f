#!/usr/bin/env bash
# Runs a command on a private Xvfb server:  with_display.sh COMMAND [ARGS...]
# Xvfb chooses a free display number itself (-displayfd), so tests running in
# parallel never race for the same one, as they can with xvfb-run -a.
set -uo pipefail
screen=${XVFB_SCREEN:-1600x1000x24}
work=$(mktemp -d /tmp/quorvane-xvfb.XXXXXX)
# -noreset: by default the server resets when its last client leaves (a
# polling wmctrl, a program that has ended), and a client that connects
# during the reset is turned away; on a loaded machine that window is wide
# enough for the window manager or the next program start to fall into it.
Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp -noreset 3>"$work/display" 2>"$work/xvfb.log" &
xvfb=$!
cleanup() { kill "$xvfb" 2>/dev/null; wait "$xvfb" 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT
# A backstop only: Xvfb says its display number once it listens.
limit=$((30 * ${QUORVANE_TIME_SCALE:-4}))
deadline=$((SECONDS + limit))
until [ -s "$work/display" ]; do
  if ! kill -0 "$xvfb" 2>/dev/null; then
    echo "with_display: Xvfb did not start:" >&2; cat "$work/xvfb.log" >&2; exit 1
  fi
  if [ "$SECONDS" -ge "$deadline" ]; then echo "with_display: waited $limit s for Xvfb's display number" >&2; exit 1; fi
  sleep 0.05
done
export DISPLAY=":$(head -n1 "$work/display")"
"$@"
status=$?
# A server that went away under the test explains many odd failures.
if [ "$status" -ne 0 ] && ! kill -0 "$xvfb" 2>/dev/null; then
  echo "with_display: the X server on $DISPLAY ended during the command; its log:" >&2
  cat "$work/xvfb.log" >&2
fi
exit "$status"
