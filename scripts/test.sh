#!/usr/bin/env bash
# Builds everything in build/ with warnings as errors (tests and benchmarks,
# under build/bench/) and runs every test through ctest.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh test
cmake --preset ci >/dev/null
cmake --build --preset ci
exec ctest --preset ci -j "$(nproc)"
