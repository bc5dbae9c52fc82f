#!/usr/bin/env bash
# Runs one host test in a fresh temporary HOME, on its own X server and
# session bus:
#   NAME.host.js  through host-run (passes when the script resolves)
#   NAME.test.sh  with bash (passes when it exits 0); it can source lib.sh.
# The environment names the programs: QUORVANE (build/quorvane) and HOST_RUN
# (build/host-run); ctest sets both.
set -euo pipefail
script=$1
here=$(cd "$(dirname "$0")" && pwd)
: "${QUORVANE:?QUORVANE must name build/quorvane}"
: "${HOST_RUN:?HOST_RUN must name build/host-run}"

TEST_HOME=$(mktemp -d /tmp/quorvane-host-test.XXXXXX)
trap 'keep_shaders; rm -rf "$TEST_HOME"' EXIT
mkdir -p "$TEST_HOME/runtime" && chmod 700 "$TEST_HOME/runtime"
export HOME=$TEST_HOME
export XDG_DATA_HOME=$TEST_HOME/.local/share
export XDG_STATE_HOME=$TEST_HOME/.local/state
export XDG_CONFIG_HOME=$TEST_HOME/.config
export XDG_CACHE_HOME=$TEST_HOME/.cache
export XDG_RUNTIME_DIR=$TEST_HOME/runtime
export TEST_HOME QUORVANE HOST_RUN
export HOST_TESTS_DIR=$here
# Software rendering under Xvfb can leave an accelerated web view blank.
export WEBKIT_DISABLE_COMPOSITING_MODE=1
# Every wait of a test is a backstop; this stretches them all (lib.sh,
# page_lib.sh, host-run's waitFor and its own limit), so that a loaded
# two-core machine is not taken for a fault.
export QUORVANE_TIME_SCALE=${QUORVANE_TIME_SCALE:-4}
export HOST_RUN_TIMEOUT=${HOST_RUN_TIMEOUT:-$((60 * QUORVANE_TIME_SCALE))}
# No accessibility bus: GTK would start a second bus (and its registry) for
# every program start, and no test reads it.
export NO_AT_BRIDGE=1 GTK_A11Y=none
# The software renderer's compiled shaders are the same for every test; in a
# fresh cache folder they are compiled anew at each test's first start,
# which on a loaded machine takes seconds. Each test starts from a copy of
# the shaders the first finished test left (a copy, since the web process's
# sandbox sees only the test's own cache folder), and never writes back.
shader_seed=$(dirname "$QUORVANE")/test-cache/mesa_shader_cache
if [ -d "$shader_seed" ]; then
  mkdir -p "$XDG_CACHE_HOME" && cp -a "$shader_seed" "$XDG_CACHE_HOME/" 2>/dev/null || true
fi
keep_shaders() {
  local made=$XDG_CACHE_HOME/mesa_shader_cache partial
  [ -d "$shader_seed" ] || [ ! -d "$made" ] && return 0
  mkdir -p "$(dirname "$shader_seed")"
  partial=$(mktemp -d "$shader_seed.XXXXXX") && cp -a "$made/." "$partial/" &&
    mv -T "$partial" "$shader_seed" 2>/dev/null || rm -rf "$partial"
}

case $script in
  *.host.js) command=("$HOST_RUN" "$script") ;;
  *.test.sh) command=(bash "$script") ;;
  *) echo "run_host_test: unknown kind of test: $script" >&2; exit 2 ;;
esac

status=0
bash "$here/../with_display.sh" dbus-run-session -- "${command[@]}" || status=$?
exit "$status"
