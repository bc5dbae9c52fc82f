#!/usr/bin/env bash
# Runs a command on a private Xvfb server:  with_display.sh COMMAND [ARGS...]
# Xvfb chooses a free display number itself (-displayfd), so tests running in
# parallel never race for the same one, as they can with xvfb-run -a.
set -uo pipefail
screen=${XVFB_SCREEN:-1600x1000x24}
work=$(mktemp -d /tmp/quorvane-xvfb.XXXXXX)
Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb=$!
cleanup() { kill "$xvfb" 2>/dev/null; wait "$xvfb" 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT
for _ in $(seq 1 200); do
  [ -s "$work/display" ] && break
  if ! kill -0 "$xvfb" 2>/dev/null; then
    echo "with_display: Xvfb did not start:" >&2; cat "$work/xvfb.log" >&2; exit 1
  fi
  sleep 0.05
done
if [ ! -s "$work/display" ]; then echo "with_display: Xvfb gave no display in 10 s" >&2; exit 1; fi
export DISPLAY=":$(head -n1 "$work/display")"
"$@"
