#!/usr/bin/env bash
# Builds the program alone (no tests, no benchmarks) in build-run/ and
# starts it. It opens a window, so it needs a graphical session.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh run
cmake --preset run >/dev/null
cmake --build --preset run
exec ./build-run/quorvane "$@"
