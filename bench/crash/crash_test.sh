#!/usr/bin/env bash
# Crash test of the store, run by hand (not part of ctest):
#
#   bench/crash/crash_test.sh [KILLS] [BUILD_DIR]      KILLS defaults to 300,
#                                                      BUILD_DIR to ./build
#
# Starts the real host (build/host-run) with the real page again and again,
# under its own Xvfb and session bus, in a temporary HOME. In every run the
# page saves growing notebooks in a loop through its own doSave, each one
# numbered; it logs the number before the write is sent and once the store
# has answered. The host is killed with SIGKILL at a random moment: one kill
# in four during start-up, the others amid the writes. After every kill the
# database must pass PRAGMA integrity_check, and its notebook must be whole
# (valid JSON whose number, length and both ends belong to one write) and
# be either the last answered write or the one under way, never an older
# one. The next run starts from the notebook it finds, so a lost answered
# write shows as well.
#
# Prints one line per kill that failed, then the figures and
#   ratio crash_kills_survived VALUE
# (survived kills over kills); exits 1 when any kill was not survived. The
# page's log of each failed kill is kept as /tmp/quorvane-crash-kill-N.log.
# About 1.5 s per kill; when the shared build may be relinked meanwhile,
# copy build/host-run into a folder of its own and name that folder.
set -uo pipefail

kills=${1:-300}
build=$(cd "${2:-build}" && pwd) || { echo "crash_test: no build folder ${2:-build}" >&2; exit 2; }
host_run=$build/host-run
[ -x "$host_run" ] || { echo "crash_test: $host_run is missing; build first" >&2; exit 2; }

if [ -z "${CRASH_TEST_INSIDE:-}" ]; then
  export CRASH_TEST_INSIDE=1
  exec xvfb-run -a -n $((100 + RANDOM % 5000)) -s "-screen 0 1600x1000x24 -nolisten tcp" \
    dbus-run-session -- bash "$0" "$kills" "$build"
fi

home=$(mktemp -d /tmp/quorvane-crash.XXXXXX)
trap 'rm -rf "$home"' EXIT
mkdir -p "$home/runtime" && chmod 700 "$home/runtime"
export HOME=$home XDG_DATA_HOME=$home/.local/share XDG_STATE_HOME=$home/.local/state
export XDG_CONFIG_HOME=$home/.config XDG_CACHE_HOME=$home/.cache XDG_RUNTIME_DIR=$home/runtime
export WEBKIT_DISABLE_COMPOSITING_MODE=1 NO_AT_BRIDGE=1 HOST_RUN_TIMEOUT=600
database=$XDG_DATA_HOME/com.example.zephyrlume/zephyrlume.db

# The body of write N: its number at both ends, a length that grows with N
# (2 KB to 400 KB, then again), text outside ASCII in between. The shell
# check below recomputes the length.
unit_length=20  # characters of one repeated unit
units() { echo $((100 * (1 + $1 % 200))); }
body_length() {  # n
  local prefix="seq $1 " suffix=" end $1"
  echo $((${#prefix} + $(units "$1") * unit_length + ${#suffix}))
}

script=$home/saver.js
cat >"$script" <<'EOF'
await waitFor(() => typeof data !== 'undefined' && data && Array.isArray(path), 30000);
const unit = 'Grüße ✓ abcdefghijkl';  // 20 characters
const units = (n) => 100 * (1 + n % 200);
let seq = typeof data.seq === 'number' ? data.seq + 1 : 1;
for (;;) {
  data = { seq: seq, pages: { home: { id: 'home', title: 'Write ' + seq,
    content: 'seq ' + seq + ' ' + unit.repeat(units(seq)) + ' end ' + seq, updated: Date.now() } } };
  console.log('@@sent ' + seq);
  await doSave();
  console.log((autosaveStatus.textContent === 'Saved' ? '@@done ' : '@@failed ') + seq);
  seq += 1;
}
EOF

sql() { sqlite3 -cmd '.timeout 5000' "$database" "$@"; }

survived=0 failed=0 answered=0 under_way_kept=0 under_way_lost=0 start_up_kills=0
previous=0  # the number stored after the last kill (0: nothing yet)
for kill in $(seq "$kills"); do
  log=$home/run.log
  setsid "$host_run" --console "$script" >"$log" 2>&1 &
  pid=$!
  # One kill in four lands anywhere in the first 1.5 s (start-up: the
  # store's opening, the page's first writes); the others amid the loop,
  # up to 1 s after its first write was sent.
  if [ $((RANDOM % 4)) -eq 0 ]; then
    delay=$((RANDOM % 1500))
  else
    for _ in $(seq 300); do grep -aq '@@sent' "$log" 2>/dev/null && break; sleep 0.1; done
    delay=$((RANDOM % 1000))
  fi
  sleep "$(printf '%d.%03d' $((delay / 1000)) $((delay % 1000)))"
  kill -9 "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  kill -9 -- "-$pid" 2>/dev/null  # the web view's own processes
  sleep 0.05

  sent=$(grep -ao '@@sent [0-9]*' "$log" | tail -1 | cut -d' ' -f2)
  done_seq=$(grep -ao '@@done [0-9]*' "$log" | tail -1 | cut -d' ' -f2)
  write_failures=$(grep -ac '@@failed' "$log")
  answered=$((answered + $(grep -ac '@@done' "$log")))
  last_answered=${done_seq:-$previous}
  under_way=
  [ -n "$sent" ] && [ "$sent" != "$done_seq" ] && under_way=$sent
  [ -z "$sent" ] && start_up_kills=$((start_up_kills + 1))

  problem=
  if [ ! -e "$database" ]; then
    [ "$previous" -ne 0 ] && problem="the database file is gone"
    stored=0
  else
    integrity=$(sql 'PRAGMA integrity_check;' 2>&1)
    if [ "$integrity" != ok ]; then
      problem="integrity_check: $integrity"
    else
      row=$(sql "SELECT json_valid(value), json_extract(value, '\$.seq'), length(json_extract(value, '\$.pages.home.content')), substr(json_extract(value, '\$.pages.home.content'), 1, 24), substr(json_extract(value, '\$.pages.home.content'), -24) FROM kv WHERE key = 'zephyrlume_data_v1';" 2>&1)
      IFS='|' read -r valid stored length head tail <<<"$row"
      if [ -z "$row" ]; then
        stored=0
        [ "$previous" -ne 0 ] && problem="the notebook is gone"
      elif [ "$valid" != 1 ]; then
        problem="the stored notebook is not valid JSON"
      elif [ -z "$stored" ]; then
        stored=0  # the default notebook of the first start
      else
        expected_length=$(body_length "$stored")
        if [ "$length" != "$expected_length" ] || [ "${head%% Gr*}" != "seq $stored" ] || [ "${tail##* end }" != "$stored" ]; then
          problem="write $stored is not whole (length $length of $expected_length, begins [$head], ends [$tail])"
        fi
      fi
    fi
  fi
  if [ -z "$problem" ] && [ "$stored" != "$last_answered" ] && [ "$stored" != "${under_way:-x}" ]; then
    problem="holds write $stored; the last answered was $last_answered, under way ${under_way:-none}"
  fi
  [ -z "$problem" ] && [ "$write_failures" -ne 0 ] && problem="$write_failures writes were answered with a failure"
  if [ -n "$problem" ]; then
    failed=$((failed + 1))
    echo "kill $kill: $problem" >&2
    cp "$log" "/tmp/quorvane-crash-kill-$kill.log" 2>/dev/null
  else
    survived=$((survived + 1))
    if [ -n "$under_way" ]; then
      if [ "$stored" = "$under_way" ]; then under_way_kept=$((under_way_kept + 1)); else under_way_lost=$((under_way_lost + 1)); fi
    fi
  fi
  [ -n "${stored:-}" ] && [ "$stored" -gt 0 ] 2>/dev/null && previous=$stored
  rm -f "$log"
done

echo "kills $kills, survived $survived, failed $failed"
echo "answered writes $answered; kills during start-up $start_up_kills;" \
  "kills with a write under way: $under_way_kept found it stored, $under_way_lost found the one before"
echo "last stored write $previous, database $(du -k "$database" 2>/dev/null | cut -f1) KB"
echo "ratio crash_kills_survived $(awk -v s="$survived" -v k="$kills" 'BEGIN { printf "%.3f", s / k }')"
[ "$failed" -eq 0 ]
