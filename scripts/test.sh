#!/usr/bin/env bash
# Sets up, builds and runs every test, three times over:
#   build/       the normal build: all tests, including the real window in Xvfb;
#   build-asan/  everything again under AddressSanitizer and UndefinedBehaviorSanitizer, but for
#                the two-monitor set-ups (6 min of serial sessions; the placement code they
#                drive runs under the sanitizers in the one-monitor window tests);
#   build-tsan/  the thread, hand-over and worker core under ThreadSanitizer (it runs without Qt).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

scripts/build.sh build
ctest --test-dir build --output-on-failure -j"$jobs"

scripts/build.sh build-asan -DSUMVANE_SANITIZE=address,undefined -DSUMVANE_BENCH=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan --output-on-failure -j"$jobs" -E '^smoke\.TwoMonitors\.'

scripts/build.sh build-tsan -DSUMVANE_WITH_QT=OFF -DSUMVANE_BENCH=OFF -DSUMVANE_SANITIZE=thread \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo
TSAN_OPTIONS=halt_on_error=1 ctest --test-dir build-tsan --output-on-failure -j"$jobs" -L 'platform|workers|threads'

# Bounded fuzzing (libFuzzer, clang 14), 30 s in all, with no corpus kept: the engine against
# OpenSSL, then what the program reads from outside, the drop parser and the narrow-text
# conversions. A fuzzer that finds a fault prints it and stops the command.
scripts/build.sh build-fuzz -DCMAKE_CXX_COMPILER=clang++-14 -DSUMVANE_WITH_QT=OFF -DSUMVANE_FUZZ=ON \
  -DSUMVANE_TESTS=OFF -DSUMVANE_BENCH=OFF -DSUMVANE_SANITIZE=address,undefined
fuzz() {
  local target=$1 seconds=$2 corpus log
  corpus=$(mktemp -d)
  log=$(mktemp)
  echo "fuzzing $target for $seconds s"
  # A failing input is kept outside the source tree; the log names it.
  if ! build-fuzz/tests/fuzz/"$target" -max_total_time="$seconds" -max_len=4096 -print_final_stats=1 \
    -artifact_prefix="${TMPDIR:-/tmp}/sumvane-$target-" "$corpus" >"$log" 2>&1; then
    cat "$log"
    rm -rf "$corpus" "$log"
    return 1
  fi
  grep -E "^stat::(number_of_executed_units|average_exec_per_sec|new_units_added)" "$log"
  rm -rf "$corpus" "$log"
}
fuzz md5_fuzz 14
fuzz uri_list_fuzz 8
fuzz narrow_text_fuzz 8
