#!/usr/bin/env bash
# The real program on a Wayland desktop (weston), with QT_QPA_PLATFORM unset and Qt's Wayland
# plugin installed:
#  1. with XWayland it comes up as an X11 client there: its window is on the XWayland display,
#     fixed in size, and the comparison window opens and asks for a position. Weston's shell
#     places X11 windows itself and has no stay-on-top; the positions are printed.
#     Weston runs on its X11 backend inside Xvfb here, because only that gives it a pointer and
#     a keyboard for xdotool (its headless backend has none, and XWayland aborts on fake input).
#  2. without XWayland it starts as a Wayland client and shows its window (seen in the Wayland
#     protocol log); a TERM ends it at once, with exit code 0.
#   wayland.sh PROGRAM
set -euo pipefail
program=$1
test_name=wayland
source "$(dirname "$0")/xsession.sh"
# 1. XWayland. An X server for weston's own window, without a window manager.
# Larger than weston's window, so that the pointer can enter it from outside.
start_x none 1280x900x24
outer=$DISPLAY

# weston with the options "$@" on the Wayland socket "$socket"; sets weston_log.
start_weston() {
  weston_log="$work/weston-$socket.log"
  weston --use-pixman --socket="$socket" --width=1024 --height=768 --log="$weston_log" \
    "$@" >/dev/null 2>&1 &
  wait_for 50 test -S "$XDG_RUNTIME_DIR/$socket" || fail "weston did not start"
}

socket=sumvane-xwayland
start_weston --backend=x11-backend.so --xwayland
wait_line "$weston_log" 'xserver listening on display' || true
xwayland=$(sed -n 's/.*xserver listening on display \(:[0-9]*\).*/\1/p' "$weston_log")
[ -n "$xwayland" ] || fail "XWayland did not start"

# As a Wayland session sets it; Qt alone would then take its Wayland plugin.
DISPLAY=$xwayland WAYLAND_DISPLAY=$socket XDG_SESSION_TYPE=wayland \
  "$program" >"$work/program-xwayland.log" 2>&1 &
app=$!
export DISPLAY=$xwayland
main=$(wait_window '^Sumvane! 2\.0 Build 070208') ||
  fail "the main window did not appear on XWayland (display $xwayland)"
size=$(xwininfo -id "$main" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w "x" h}')
[ "$size" = "585x318" ] || fail "client size is $size, not 585x318"
xprop -id "$main" WM_NORMAL_HINTS | grep -q 'maximum size: 585 by 318' || fail "resizable"
read -r main_x main_y < <(client_origin "$main")
state=$(xprop -id "$main" _NET_WM_STATE | sed 's/.*= *//')
echo "wayland: an X11 client on XWayland $xwayland; weston put the main window at $main_x,$main_y" \
  "(_NET_WM_STATE as weston's window manager left it: ${state:-empty})"

# Weston shows XWayland's windows where their X11 positions are, so a pointer moved over weston's
# own window reaches them there. The context menu's first item opens the comparison window.
compare=
caught_up "$main"
for _ in 1 2 3 4 5; do
  # Weston follows the pointer only once it has seen it enter its window, and passes each
  # motion on to XWayland in its own time, which nothing outside it shows: the pauses let it,
  # as a hand's movements would.
  DISPLAY=$outer xdotool mousemove 1200 850 sleep 0.2 mousemove $((main_x + 290)) $((main_y + 210)) \
    sleep 0.2 mousemove $((main_x + 300)) $((main_y + 220)) sleep 0.2 click 1 \
    sleep 0.2 click 3
  wait_menu || continue
  DISPLAY=$outer xdotool key Down Return
  compare=$(wait_window '^MD5值比较 - Sumvane!$' 30) && break
done
[ -n "$compare" ] || fail "the comparison window did not appear"
# Where it asked to go, and where weston put it. Qt takes the main window's frame from the X11
# window tree, which weston's window manager builds with shadows and changes while it maps the
# window, so the request is reported, not checked, like weston's placement.
requested=$(xprop -id "$compare" WM_NORMAL_HINTS | sed -n 's/.*user specified location: //p')
[ -n "$requested" ] || fail "the comparison window asked for no position"
read -r compare_x compare_y < <(client_origin "$compare")
echo "wayland: the comparison window asked for $requested; weston put it at $compare_x,$compare_y"
DISPLAY=$outer xdotool key alt+F4 2>/dev/null || true
kill "$app" 2>/dev/null || true

# 2. Wayland only: no XWayland, no X display at all.
socket=sumvane-wayland
start_weston --backend=headless-backend.so
env -u DISPLAY WAYLAND_DISPLAY=$socket XDG_SESSION_TYPE=wayland WAYLAND_DEBUG=client "$program" >"$work/program-wayland.log" 2>&1 &
app=$!
# The window is there once it has a title and a first buffer on its surface.
wait_line "$work/program-wayland.log" 'xdg_toplevel@[0-9]*\.set_title\("Sumvane! 2\.0 Build 070208' 100 &&
  wait_line "$work/program-wayland.log" 'wl_surface@[0-9]*\.attach\(wl_buffer' 100 ||
  fail "no window appeared as a Wayland client"
kill -0 "$app" 2>/dev/null || fail "the program ended"
kill -TERM "$app"
wait_exit "$app" 10
[ "$exit_code" = 0 ] || fail "exit code $exit_code after TERM (\"timeout\": still running after 1 s)"
echo "wayland: a Wayland client without XWayland; its window appeared; after TERM, exit code $exit_code"
