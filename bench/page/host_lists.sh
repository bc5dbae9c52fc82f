#!/usr/bin/env bash
# Runs host_lists.js in the real host on a private display with a temporary
# HOME, and reads the web process's resident memory once the script has done
# its searches (16 keystrokes, most of them matching every page).
#   bash bench/page/host_lists.sh [build/host-run]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
host_run=$(realpath "${1:-$here/../../build/host-run}")
work=$(mktemp -d /tmp/quorvane-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/runtime" && chmod 700 "$work/runtime"
export HOME=$work XDG_DATA_HOME=$work/data XDG_STATE_HOME=$work/state XDG_CONFIG_HOME=$work/config
export XDG_CACHE_HOME=$work/cache XDG_RUNTIME_DIR=$work/runtime
export WEBKIT_DISABLE_COMPOSITING_MODE=1 NO_AT_BRIDGE=1 HOST_RUN_TIMEOUT=600
cat >"$work/inner.sh" <<INNER
set -u
database=$work/data/com.example.zephyrlume/zephyrlume.db
"$host_run" "$here/host_lists.js" >"$work/out" 2>"$work/err" &
pid=\$!
descendants() { for child in \$(pgrep -P "\$1"); do echo "\$child"; descendants "\$child"; done; }
for _ in \$(seq 6000); do
  [ "\$(sqlite3 "\$database" "SELECT value FROM kv WHERE key = 'bench_state'" 2>/dev/null)" = searched ] && break
  kill -0 \$pid 2>/dev/null || break
  sleep 0.1
done
rss=0
for process in \$(descendants \$pid); do
  [ "\$(cat /proc/\$process/comm 2>/dev/null)" = WebKitWebProces ] || continue
  rss=\$(awk '/^VmRSS:/ { print \$2 }' /proc/\$process/status)
done
sqlite3 "\$database" "INSERT OR REPLACE INTO kv VALUES ('bench_state', 'measured')"
wait \$pid || { cat "$work/err" >&2; exit 1; }
python3 -c 'import json,sys; print(json.load(open(sys.argv[1])))' "$work/out"
echo "web process RSS after the searches: \$((rss / 1024)) MB"
echo "ratio page_web_process_mb_after_search_over_budget_400mb \$(awk -v kb=\$rss 'BEGIN { printf "%.3f", kb / 1024 / 400 }')"
INNER
bash "$here/../../tests/with_display.sh" dbus-run-session -- bash "$work/inner.sh" 2> >(grep -v -e dbus-daemon -e SpiRegistry >&2)
echo "cores: $(nproc)"
