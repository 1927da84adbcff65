#!/usr/bin/env bash
# Runs the real program in a real X server (Xvfb, with openbox as the window manager): the window
# must appear with its title, client size and stay-on-top state, and closing it as the close
# button does must end the program with exit code 0. Leaves a screenshot in the output folder.
#   smoke.sh PROGRAM OUTPUT_DIR
set -euo pipefail
program=$1
out=$2
test_name=smoke
mkdir -p "$out"
work=$(mktemp -d)
source "$(dirname "$0")/xsession.sh"
start_x

"$program" >"$work/program.log" 2>&1 &
app=$!
pids+=($app)
window=$(wait_window '^Sumvane! 2\.0 Build 070208') || fail "the main window did not appear"
sleep 0.5
import -window root "$out/smoke-screenshot.png" || true

title=$(xprop -id "$window" _NET_WM_NAME | sed -n 's/.*= "\(.*\)"$/\1/p')
[ "$title" = "Sumvane! 2.0 Build 070208 - Sumvane 开发组" ] || fail "unexpected title: $title"
size=$(xwininfo -id "$window" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w "x" h}')
[ "$size" = "585x318" ] || fail "client size is $size, not 585x318"
xprop -id "$window" _NET_WM_STATE | grep -q _NET_WM_STATE_ABOVE || fail "not kept on top"
xprop -id "$window" WM_NORMAL_HINTS | grep -q 'minimum size: 585 by 318' &&
  xprop -id "$window" WM_NORMAL_HINTS | grep -q 'maximum size: 585 by 318' || fail "resizable"
# Motif hints: functions without maximise (0x10), with minimise (0x08) and close (0x20).
functions=$(xprop -id "$window" _MOTIF_WM_HINTS | awk -F'[=,]' '{print $3}')
(( (functions & 0x10) == 0 && (functions & 0x28) == 0x28 )) ||
  fail "title-bar functions $functions: want minimise and close, no maximise"

close_and_expect_exit "$window" 50 "after closing"
! grep -qiE 'abort|destroyed while thread' "$work/program.log" || fail "printed about aborted threads"
echo "smoke: window shown and closed cleanly (screenshot: $out/smoke-screenshot.png)"
