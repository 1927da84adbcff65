#!/usr/bin/env bash
# Sets up, builds and runs every test, three times over:
#   build/       the normal build: all tests, including the real window in Xvfb;
#   build-asan/  everything again under AddressSanitizer and UndefinedBehaviorSanitizer;
#   build-tsan/  the thread, hand-over and worker core under ThreadSanitizer (it runs without Qt).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

scripts/build.sh build
ctest --test-dir build --output-on-failure -j"$jobs"

scripts/build.sh build-asan -DSUMVANE_SANITIZE=address,undefined -DSUMVANE_BENCH=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan --output-on-failure -j"$jobs"

scripts/build.sh build-tsan -DSUMVANE_WITH_QT=OFF -DSUMVANE_BENCH=OFF -DSUMVANE_SANITIZE=thread \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo
TSAN_OPTIONS=halt_on_error=1 ctest --test-dir build-tsan --output-on-failure -j"$jobs" -L workers

# A bounded fuzzing run of the engine against OpenSSL (libFuzzer, clang 14), with no corpus kept.
scripts/build.sh build-fuzz -DCMAKE_CXX_COMPILER=clang++-14 -DSUMVANE_WITH_QT=OFF -DSUMVANE_FUZZ=ON \
  -DSUMVANE_TESTS=OFF -DSUMVANE_BENCH=OFF -DSUMVANE_SANITIZE=address,undefined
corpus=$(mktemp -d)
build-fuzz/tests/fuzz/md5_fuzz -max_total_time=30 -max_len=4096 -print_final_stats=1 "$corpus" 2>&1 |
  tail -n 3
rm -rf "$corpus"
