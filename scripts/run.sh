#!/usr/bin/env bash
# Sets up, builds and starts the program. Without a display it says so and runs the program on
# a virtual X server (Xvfb) instead, until you stop it with Ctrl+C.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh --program
# Only the program: the tests and benchmarks, and what they need, come with scripts/test.sh. A
# build/ that the test command configured keeps them.
if [ -f build/CMakeCache.txt ]; then
  cmake -S . -B build >/dev/null
else
  cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DSUMVANE_TESTS=OFF -DSUMVANE_BENCH=OFF >/dev/null
fi
cmake --build build -j"$(nproc)" --target sumvane
program=build/ui/sumvane

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec "$program"
fi

echo "run: no display here (neither DISPLAY nor WAYLAND_DISPLAY is set)."
echo "run: starting the program on a virtual X server (Xvfb) instead; Ctrl+C stops it."
work=$(mktemp -d)
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb=$!
trap 'kill $xvfb $wm 2>/dev/null || true; rm -rf "$work"' EXIT
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(cat "$work/display")"
openbox >/dev/null 2>&1 &
wm=$!
echo "run: the program runs on display $DISPLAY (see it with, e.g., 'DISPLAY=$DISPLAY import -window root shot.png')."
unset QT_QPA_PLATFORM
"$program"
