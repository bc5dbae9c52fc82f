#!/usr/bin/env bash
# Builds the dispatcher fuzz target (clang, ASan + UBSan) and runs it for the
# given number of seconds (default 180) from the seeds, in a scratch corpus.
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds="${1:-180}"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz --target dispatch_fuzz
corpus="$(mktemp -d /tmp/quorvane-fuzz-corpus-XXXXXX)"
cp tests/fuzz/seeds/* "$corpus"/
cd "$corpus"
exec "$OLDPWD/build-fuzz/tests/fuzz/dispatch_fuzz" -max_total_time="$seconds" \
  -dict="$OLDPWD/tests/fuzz/dispatch.dict" -max_len=65536 -print_final_stats=1 "$corpus"
