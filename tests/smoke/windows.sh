#!/usr/bin/env bash
# The two windows as a window manager shows them, measured from outside: the main window's frame
# centred on the work area, the comparison window's frame right below the main window's on
# every showing (the first one included, after the main window was moved too, and not moved
# again while it stays open), and the title-bar functions the window manager allows each.
# Leaves a screenshot of both windows in the output folder.
#   windows.sh PROGRAM OUTPUT_DIR WINDOW_MANAGER    (openbox or xfwm4)
set -euo pipefail
program=$1
out=$2
wm=$3
test_name="windows $wm"
mkdir -p "$out"
work=$(mktemp -d)
source "$(dirname "$0")/xsession.sh"
start_x "$wm"

# The outer rectangle of window $1, its frame included: "X Y WIDTH HEIGHT".
frame_of() {
  local x y w h left right top bottom
  read -r x y w h < <(xwininfo -id "$1" | awk '/Absolute upper-left X/ {x=$4}
    /Absolute upper-left Y/ {y=$4} /Width:/ {w=$2} /Height:/ {h=$2} END {print x, y, w, h}')
  read -r left right top bottom < <(xprop -id "$1" _NET_FRAME_EXTENTS |
    sed -n 's/.*= //p' | tr -d ,)
  echo $((x - ${left:-0})) $((y - ${top:-0})) $((w + ${left:-0} + ${right:-0})) \
    $((h + ${top:-0} + ${bottom:-0}))
}

# The comparison window's frame offset from the main window's frame bottom-left: "DX DY".
comparison_offset() {
  local mx my mw mh cx cy cw ch
  read -r mx my mw mh < <(frame_of "$main")
  read -r cx cy cw ch < <(frame_of "$compare")
  echo $((cx - mx)) $((cy - my - mh))
}

# Opens (or brings back) the comparison window through the results list's context menu.
open_comparison() {
  local id=
  for _ in 1 2 3; do  # a right click that comes too early opens no menu: try again
    click_at "$main" 300 220 3
    sleep 0.3
    xdotool key Down Return
    id=$(wait_window '^MD5值比较 - Sumvane!$' 30) && break
  done
  [ -n "$id" ] || fail "the comparison window did not appear"
  compare=$id
  sleep 0.5  # let the window manager settle the frame
}

# Whether window $1 allows action $2 (MINIMIZE, CLOSE, ...), as the window manager says.
allows() {
  xprop -id "$1" _NET_WM_ALLOWED_ACTIONS | grep -qw "_NET_WM_ACTION_$2"
}

"$program" >"$work/program.log" 2>&1 &
app=$!
pids+=($app)
main=$(wait_window '^Sumvane! 2\.0 Build 070208') || fail "the main window did not appear"
sleep 0.5

read -r ax ay aw ah < <(xprop -root _NET_WORKAREA | sed -n 's/.*= //p' | tr -d , | cut -d' ' -f1-4)
read -r mx my mw mh < <(frame_of "$main")
# Centred within 1 px: twice the frame's centre against twice the work area's.
dx2=$((2 * mx + mw - 2 * ax - aw)) dy2=$((2 * my + mh - 2 * ay - ah))
echo "$wm: main frame $mw x $mh at ($mx, $my) in the work area $aw x $ah at ($ax, $ay):" \
  "centre off by ($dx2/2, $dy2/2)"
((dx2 >= -2 && dx2 <= 2 && dy2 >= -2 && dy2 <= 2)) || fail "the main window's frame is not centred"

open_comparison
offset=$(comparison_offset)
echo "$wm: comparison window, first showing: offset ($offset)"
import -window root "$out/windows-$wm.png" || true
[ "$offset" = "0 0" ] || fail "first showing: the comparison window's frame is off by ($offset)"

wmctrl -i -c "$compare"
sleep 0.5
open_comparison
offset=$(comparison_offset)
echo "$wm: comparison window, after a close and reopen: offset ($offset)"
[ "$offset" = "0 0" ] || fail "reopened: off by ($offset)"

# Moving the main window while the comparison window is open does not move the latter, not
# even when the menu item is chosen again; closing and reopening places it anew.
read -r before_x before_y _ < <(frame_of "$compare")
wmctrl -i -r "$main" -e 0,60,40,-1,-1
sleep 0.5
open_comparison
read -r after_x after_y _ < <(frame_of "$compare")
echo "$wm: chosen again while open, after the main window moved: ($before_x, $before_y) ->" \
  "($after_x, $after_y)"
[ "$after_x $after_y" = "$before_x $before_y" ] || fail "the open comparison window was moved"
wmctrl -i -c "$compare"
sleep 0.5
open_comparison
offset=$(comparison_offset)
echo "$wm: comparison window, after the main window moved: offset ($offset)"
[ "$offset" = "0 0" ] || fail "after moving the main window: off by ($offset)"

# Typing into the comparison window works (under openbox it is a toolbar window, see below).
click_at "$compare" 150 66
xdotool type --delay 20 "$(printf '%s' "D41D8CD98F00B204E9800998ECF8427E")"
click_at "$compare" 117 118
box=$(wait_window '^比较结果') || fail "no comparison result box"
box_title=$(xprop -id "$box" _NET_WM_NAME | sed -n 's/.*= "\(.*\)"$/\1/p')
[ "$box_title" = "比较结果：×" ] || fail "typed into the comparison window: box $box_title"
xdotool windowactivate --sync "$box" key Return
sleep 0.3

# Title-bar functions: the main window minimise and close, the comparison window close only;
# neither maximise nor resize. Full screen: openbox offers it for the main window (it does for
# every normal window) and xfwm4 for both (for every window); where it is offered, the window
# undoes it at once.
expect_actions() {  # WINDOW NAME "ALLOWED..." "NOT ALLOWED..."
  local action
  for action in $3; do allows "$1" "$action" || fail "the $2 window does not allow $action"; done
  for action in $4; do ! allows "$1" "$action" || fail "the $2 window allows $action"; done
}
expect_actions "$main" main "MINIMIZE CLOSE" "MAXIMIZE_HORZ MAXIMIZE_VERT RESIZE"
expect_actions "$compare" comparison "CLOSE" "MINIMIZE MAXIMIZE_HORZ MAXIMIZE_VERT RESIZE"
[ "$wm" = openbox ] && expect_actions "$compare" comparison "" "FULLSCREEN"
for window in "$main" "$compare"; do
  allows "$window" FULLSCREEN || continue
  size=$(xwininfo -id "$window" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w "x" h}')
  wmctrl -i -r "$window" -b add,fullscreen
  sleep 1
  after=$(xwininfo -id "$window" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w "x" h}')
  echo "$wm: full screen offered for window $window; after the request: $after (was $size)"
  [ "$after" = "$size" ] || fail "window $window went full screen: $after"
  ! xprop -id "$window" _NET_WM_STATE | grep -q FULLSCREEN || fail "window $window stays full screen"
done
for action in MINIMIZE CLOSE MAXIMIZE_HORZ MAXIMIZE_VERT RESIZE FULLSCREEN; do
  main_allows=no compare_allows=no
  allows "$main" $action && main_allows=yes
  allows "$compare" $action && compare_allows=yes
  echo "$wm: $action: main $main_allows, comparison $compare_allows"
done

# Nothing in the program keeps the comparison window on the screen: with the main window's lower
# edge at the bottom of the work area, it asks for the place below, off the screen. Both window
# managers keep a new window's title bar on the screen, though; that offset is only reported.
wmctrl -i -c "$compare"
sleep 0.5
read -r mx my mw mh < <(frame_of "$main")
read -r _ client_y < <(client_origin "$main")
# The position is the client area's (the window's gravity is static).
wmctrl -i -r "$main" -e 0,60,$((ay + ah - mh + client_y - my)),-1,-1
sleep 0.5
read -r mx my mw mh < <(frame_of "$main")
open_comparison
offset=$(comparison_offset)
read -r cx cy < <(client_origin "$compare")
read -r fx fy _ < <(frame_of "$compare")
read -r asked_x asked_y < <(xprop -id "$compare" WM_NORMAL_HINTS |
  sed -n 's/.*user specified location: \([-0-9]*\), \([-0-9]*\).*/\1 \2/p')
asked="$((asked_x - (cx - fx) - mx)) $((asked_y - (cy - fy) - my - mh))"
echo "$wm: main frame's lower edge at $((my + mh)) of $((ay + ah)): the comparison window asked" \
  "for offset ($asked), the window manager put it at ($offset)"
[ "$asked" = "0 0" ] || fail "at the bottom of the screen: asked for ($asked)"

close_window "$main"
wait_exit "$app" 50
[ "$exit_code" = 0 ] || fail "exit code $exit_code after closing"
echo "windows $wm: placed by their frames, title-bar functions as above (screenshot: $out/windows-$wm.png)"
