#!/usr/bin/env bash
# Runs the real program in a real X server (Xvfb, with openbox as the window manager): the window
# must appear with its title, client size and stay-on-top state, and closing it as the close
# button does must end the program with exit code 0; the legacy WM_NAME that older window lists
# read holds the same title, in the program's locale as in a UTF-8 one (the program runs once
# under C and once under zh_CN.GBK). Leaves a screenshot in the output folder.
#   smoke.sh PROGRAM OUTPUT_DIR
set -euo pipefail
program=$1
out=$2
test_name=smoke
mkdir -p "$out"
source "$(dirname "$0")/xsession.sh"
start_x

expected_title="Sumvane! 2.0 Build 070208 - Sumvane 开发组"
# WM_NAME as xprop decodes it under locale $1, in UTF-8.
legacy_name() {
  LC_ALL=$1 xprop -id "$window" WM_NAME | iconv -f "${1#*.}" -t UTF-8 |
    sed -n 's/.*= "\(.*\)"$/\1/p'
}
for locale in zh_CN.GBK C; do
  LC_ALL=$locale "$program" >"$work/program.log" 2>&1 &
  app=$!
  window=$(wait_window '^Sumvane! 2\.0 Build 070208') || fail "the main window did not appear"
  [ "$(legacy_name zh_CN.UTF-8)" = "$expected_title" ] ||
    fail "under $locale, WM_NAME reads as $(legacy_name zh_CN.UTF-8) in UTF-8"
  [ "$locale" = C ] || [ "$(legacy_name "$locale")" = "$expected_title" ] ||
    fail "under $locale, WM_NAME reads as $(legacy_name "$locale")"
  [ "$locale" = C ] || close_and_expect_exit "$window" 50 "after closing (under $locale)"
done
settle "$window"  # framed and painted, for the screenshot
import -window root "$out/smoke-screenshot.png" || true

title=$(xprop -id "$window" _NET_WM_NAME | sed -n 's/.*= "\(.*\)"$/\1/p')
[ "$title" = "$expected_title" ] || fail "unexpected title: $title"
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
