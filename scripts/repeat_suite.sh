#!/usr/bin/env bash
# Runs the whole test suite again and again, to show that it gives the same
# answer on many cores and on two, on a quiet machine and on a busy one.
#
#   bash scripts/repeat_suite.sh [KIND:COUNT ...]
#
# KIND is one of
#   all     ctest -j$(nproc) on every core
#   pinned  ctest -j2 pinned to two cores (taskset -c 0,1)
#   loaded  ctest -j$(nproc) beside a CPU load of twice the core count
#           (stress-ng, installed when missing)
# With no arguments: all:3 pinned:3 loaded:2. The suite is built first
# (scripts/test.sh's build); nothing is installed but stress-ng.
#
# Each run's ctest output goes to its own file under build/repeat/STAMP/,
# next to summary.txt, which holds one line per run and the totals (also
# printed). It can run in the background while other work goes on:
#   nohup bash scripts/repeat_suite.sh >/dev/null 2>&1 &
# The exit status is 0 when every run passed.
set -uo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

plan=("$@")
[ ${#plan[@]} -gt 0 ] || plan=(all:3 pinned:3 loaded:2)
for item in "${plan[@]}"; do
  case $item in
    all:[0-9]* | pinned:[0-9]* | loaded:[0-9]*) ;;
    *) echo "repeat_suite: unknown run kind [$item]; use all:N, pinned:N or loaded:N" >&2; exit 64 ;;
  esac
done

cores=$(nproc)
out=$root/build/repeat/$(date +%Y%m%d-%H%M%S)
mkdir -p "$out"
summary=$out/summary.txt

say() { echo "$*" | tee -a "$summary"; }

as_root() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }
if printf '%s\n' "${plan[@]}" | grep -q '^loaded:' && ! command -v stress-ng >/dev/null 2>&1; then
  echo "repeat_suite: installing stress-ng"
  as_root apt-get update -qq
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends stress-ng >/dev/null ||
    { echo "repeat_suite: could not install stress-ng" >&2; exit 1; }
fi

load_pid=
stop_load() {
  if [ -n "$load_pid" ]; then
    kill "$load_pid" 2>/dev/null
    wait "$load_pid" 2>/dev/null
    load_pid=
  fi
}
trap stop_load EXIT
trap 'stop_load; exit 130' INT TERM

say "repeat_suite: $(date -Is) on $(hostname), $cores cores, plan ${plan[*]}"
say "repeat_suite: logs in $out"
if ! cmake --preset ci >"$out/build.log" 2>&1 || ! cmake --build --preset ci >>"$out/build.log" 2>&1; then
  say "repeat_suite: the build failed; see $out/build.log"
  exit 1
fi

runs=0
failed_runs=0
run_number=0
for item in "${plan[@]}"; do
  kind=${item%%:*}
  count=${item#*:}
  for _ in $(seq "$count"); do
    run_number=$((run_number + 1))
    log=$out/run-$run_number-$kind.log
    case $kind in
      all) command=(ctest --preset ci -j "$cores") ;;
      pinned) command=(taskset -c 0,1 ctest --preset ci -j 2) ;;
      loaded)
        command=(ctest --preset ci -j "$cores")
        # Bounded, so that a loop that is killed hard leaves no load behind.
        stress-ng --cpu $((cores * 2)) --timeout 3h --quiet >"$out/stress-$run_number.log" 2>&1 &
        load_pid=$!
        ;;
    esac
    start=$(date +%s)
    "${command[@]}" >"$log" 2>&1
    status=$?
    wall=$(($(date +%s) - start))
    stop_load
    runs=$((runs + 1))
    line=$(grep -E 'tests passed, [0-9]+ tests failed out of [0-9]+' "$log" | tail -1)
    failed_tests=$(sed -n '/The following tests FAILED:/,$p' "$log" | grep -E '^\s+[0-9]+ - ' |
      sed -E 's/^\s+[0-9]+ - //' | tr '\n' ';' | sed 's/;$//')
    if [ "$status" -ne 0 ]; then
      failed_runs=$((failed_runs + 1))
      say "run $run_number ($kind): FAILED in ${wall} s: ${line:-no ctest summary (status $status)}; ${failed_tests:-see $log}"
    else
      say "run $run_number ($kind): passed in ${wall} s: $line"
    fi
  done
done

say "repeat_suite: $cores cores, $runs runs, $failed_runs failed runs; per run: $(grep -oE '^run [0-9]+ \([a-z]+\): [A-Za-z]+ in [0-9]+ s' "$summary" | sed -E 's/^run ([0-9]+) \(([a-z]+)\): ([A-Za-z]+) in ([0-9]+) s/\1 \2 \3 \4 s/' | tr '\n' ',' | sed 's/,$//; s/,/, /g')"
[ "$failed_runs" -eq 0 ]
