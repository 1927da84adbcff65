#!/usr/bin/env bash
# Runs the real program in a real X server (Xvfb, with openbox as the window manager): the window
# must appear with its title, client size and stay-on-top state, and closing it as the close
# button does must end the program with exit code 0. Leaves a screenshot in the output folder.
#   smoke.sh PROGRAM OUTPUT_DIR
set -euo pipefail
program=$1
out=$2
mkdir -p "$out"
work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "smoke: $*" >&2; exit 1; }

# Xvfb picks a free display and writes its number to fd 3.
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || fail "Xvfb did not start"
export DISPLAY=":$(cat "$work/display")"
export XDG_RUNTIME_DIR="$work" HOME="$work" XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache"
unset QT_QPA_PLATFORM

openbox >"$work/openbox.log" 2>&1 &
pids+=($!)
sleep 0.5

"$program" >"$work/program.log" 2>&1 &
app=$!
pids+=($app)

window=$(timeout 10 xdotool search --sync --onlyvisible --name '^Sumvane! 2\.0 Build 070208' | head -n1) ||
  fail "the main window did not appear"
sleep 0.5
import -window root "$out/smoke-screenshot.png" || true

title=$(xprop -id "$window" _NET_WM_NAME | sed -n 's/.*= "\(.*\)"$/\1/p')
case "$title" in
  "Sumvane! 2.0 Build 070208 - Sumvane 开发组") ;;
  *) fail "unexpected title: $title" ;;
esac
size=$(xwininfo -id "$window" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w "x" h}')
[ "$size" = "585x318" ] || fail "client size is $size, not 585x318"
xprop -id "$window" _NET_WM_STATE | grep -q _NET_WM_STATE_ABOVE || fail "not kept on top"

# Close it as the title bar's close button does: the window manager sends WM_DELETE_WINDOW.
xdotool windowactivate --sync "$window" key --clearmodifiers alt+F4
for _ in $(seq 50); do kill -0 "$app" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$app" 2>/dev/null; then fail "the program did not end within 5 s of closing"; fi
set +e
wait "$app"
code=$?
set -e
[ "$code" -eq 0 ] || { cat "$work/program.log" >&2; fail "exit code $code"; }
if grep -qiE 'abort|destroyed while thread' "$work/program.log"; then
  cat "$work/program.log" >&2
  fail "the program printed about aborted threads"
fi
echo "smoke: window shown and closed cleanly (screenshot: $out/smoke-screenshot.png)"
