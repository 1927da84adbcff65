#!/usr/bin/env bash
# Sets up, builds and runs every test: the main build, then the thread and worker core again
# under ThreadSanitizer (it runs without Qt).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh build
ctest --test-dir build --output-on-failure -j"$(nproc)"

scripts/build.sh build-tsan -DSUMVANE_WITH_QT=OFF -DSUMVANE_BENCH=OFF -DSUMVANE_SANITIZE=thread \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo
TSAN_OPTIONS=halt_on_error=1 ctest --test-dir build-tsan --output-on-failure -j"$(nproc)" -L workers
