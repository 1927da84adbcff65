#!/usr/bin/env bash
# Installs what is missing, then configures and builds into build/ (or the folder given).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
dir=${1:-build}
shift || true
# Tests and benchmarks on unless the arguments say otherwise, also where scripts/run.sh first
# configured the folder without them.
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release -DSUMVANE_TESTS=ON -DSUMVANE_BENCH=ON "$@" >/dev/null
cmake --build "$dir" -j"$(nproc)"
