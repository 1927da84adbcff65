#!/usr/bin/env bash
# The two windows as a window manager shows them, measured from outside: the main window's frame
# centred on the whole screen, the comparison window's frame right below the main window's on
# every showing (the first one included, after the main window was moved too, and not moved
# again while it stays open) and shown soon after the menu choice, both staying on top, and the
# title-bar functions the window manager allows each. Leaves a screenshot of both windows in
# the output folder.
#   SUMVANE_X_PROBE=X_PROBE windows.sh PROGRAM OUTPUT_DIR WINDOW_MANAGER [SCALE]
# WINDOW_MANAGER: any that the harness starts (openbox, xfwm4, kwin, mutter, gnome-shell);
# SCALE 2 runs the program at twice the size (QT_SCALE_FACTOR), on a screen twice as large.
set -euo pipefail
program=$1
out=$2
wm=$3
scale=${4:-1}
test_name="windows $wm at ${scale}x"
mkdir -p "$out"
source "$(dirname "$0")/xsession.sh"
start_x "$wm" "$((1024 * scale))x$((768 * scale))x24"
[ "$scale" = 1 ] || export QT_SCALE_FACTOR=$scale
# How long the menu choice takes to show the comparison window, on the quickest of the showings
# below (each figure includes starting xdotool, 20-30 ms): the goal is 80 ms, met on an idle
# machine under every window manager here; the test fails only past 200 ms, what a window
# waiting for a window manager's answer that never comes adds to every showing, so that a busy
# machine does not fail it. That wait is checked exactly below: no frame request goes to a
# window manager that does not answer one.
show_goal_ms=80
show_limit_ms=200
shown_times=()
answers_frame_requests=no
xprop -root _NET_SUPPORTED | grep -qw _NET_REQUEST_FRAME_EXTENTS && answers_frame_requests=yes

# The comparison window's frame offset from the main window's frame bottom-left: "DX DY".
comparison_offset() {
  local mx my mw mh cx cy cw ch
  read -r mx my mw mh < <(frame_of "$main")
  read -r cx cy cw ch < <(frame_of "$compare")
  echo $((cx - mx)) $((cy - my - mh))
}

# Opens (or brings back) the comparison window through the results list's context menu. When it
# was hidden, sets shown_ms to the time from the menu choice (Return on its item) to the
# window's appearing on the screen (its map, or its frame's).
open_comparison() {
  local id= was_hidden=yes chosen
  [ -n "${compare:-}" ] && viewable "$compare" && was_hidden=no
  for _ in 1 2 3; do
    context_menu "$main" $((300 * scale)) $((220 * scale)) || break  # no menu after three tries
    xdotool key Down
    "$SUMVANE_X_PROBE" maps ${compare:-} >"$work/maps" &
    local probe=$!
    wait_line "$work/maps" '^ready' 20 || fail "x_probe did not start"
    chosen=$(date +%s%N)
    xdotool key Return
    id=$(wait_window '^MD5值比较 - Sumvane!$' 30) && break
    kill "$probe"
  done
  [ -n "$id" ] || fail "the comparison window did not appear"
  if [ $was_hidden = yes ]; then
    wait_line "$work/maps" '^map' 20
    shown_ms=$((($(awk '/^map/ {print $2; exit}' "$work/maps") - chosen) / 1000000))
  fi
  kill "$probe"
  grep '^request' "$work/maps" >>"$work/frame-requests" || true
  compare=$id
  settle "$main" "$main" "$compare"
}
viewable() { xwininfo -id "$1" 2>/dev/null | grep -q IsViewable; }

# Notes how soon the comparison window appeared.
note_shown_time() {
  echo "$wm: comparison window shown $shown_ms ms after the menu choice ($1)"
  shown_times+=("$shown_ms")
}

# Opens the comparison window afresh and checks that its frame is right below the main one's.
check_reopened_below() {
  wmctrl -i -c "$compare"
  wait_gone '^MD5值比较 - Sumvane!$' || fail "the comparison window did not close"
  open_comparison
  offset=$(comparison_offset)
  echo "$wm: comparison window, $1: offset ($offset)"
  [ "$offset" = "0 0" ] || fail "$1: off by ($offset)"
  note_shown_time "$1"
}

# How window $1 asks to be placed: "NorthWest" (by its frame) or "Static" (by its client area).
gravity_of() {
  xprop -id "$1" WM_NORMAL_HINTS | sed -n 's/.*window gravity: //p'
}

# Whether window $1 allows action $2 (MINIMIZE, CLOSE, ...), as the window manager says.
allows() {
  xprop -id "$1" _NET_WM_ALLOWED_ACTIONS | grep -qw "_NET_WM_ACTION_$2"
}

"$program" >"$work/program.log" 2>&1 &
app=$!
main=$(wait_window '^Sumvane! 2\.0 Build 070208') || fail "the main window did not appear"
settle "$main"

read -r sw sh < <(xwininfo -root | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w, h}')
# The screen's work area, where panels leave one (GNOME Shell's top bar): only reported.
work_area=$(xprop -root _NET_WORKAREA 2>/dev/null | sed -n 's/.*= //p' | tr -d , | cut -d' ' -f1-4)
read -r mx my mw mh < <(frame_of "$main")
# Centred within 1 px: twice the frame's centre against twice the screen's.
dx2=$((2 * mx + mw - sw)) dy2=$((2 * my + mh - sh))
echo "$wm: main frame $mw x $mh at ($mx, $my) on the screen $sw x $sh (work area:" \
  "${work_area:-none}): centre off by ($dx2/2, $dy2/2)"
((dx2 >= -2 && dx2 <= 2 && dy2 >= -2 && dy2 <= 2)) || fail "the main window's frame is not centred"

open_comparison
offset=$(comparison_offset)
echo "$wm: comparison window, first showing: offset ($offset)"
import -window root "$out/windows-$wm-${scale}x.png" || true
[ "$offset" = "0 0" ] || fail "first showing: the comparison window's frame is off by ($offset)"
note_shown_time "first showing"
# Both windows stay on top of other windows.
for window in "$main" "$compare"; do
  xprop -id "$window" _NET_WM_STATE | grep -q _NET_WM_STATE_ABOVE ||
    fail "window $window does not stay on top"
done

check_reopened_below "after a close and reopen"

# Moving the main window while the comparison window is open does not move the latter, not
# even when the menu item is chosen again; closing and reopening places it anew.
read -r before_x before_y _ < <(frame_of "$compare")
wmctrl -i -r "$main" -e 0,60,40,-1,-1
settle "$main" "$main" "$compare"
open_comparison
read -r after_x after_y _ < <(frame_of "$compare")
echo "$wm: chosen again while open, after the main window moved: ($before_x, $before_y) ->" \
  "($after_x, $after_y)"
[ "$after_x $after_y" = "$before_x $before_y" ] || fail "the open comparison window was moved"
check_reopened_below "after the main window moved"

# Typing into the comparison window works (under openbox it is a toolbar window, see below).
click_at "$compare" $((150 * scale)) $((66 * scale))
xdotool type --delay 20 "$(printf '%s' "D41D8CD98F00B204E9800998ECF8427E")"
click_at "$compare" $((117 * scale)) $((118 * scale))
box=$(wait_window '^比较结果') || fail "no comparison result box"
box_title=$(xprop -id "$box" _NET_WM_NAME | sed -n 's/.*= "\(.*\)"$/\1/p')
[ "$box_title" = "比较结果：×" ] || fail "typed into the comparison window: box $box_title"
xdotool windowactivate --sync "$box" key Return
wait_gone '^比较结果' || fail "the comparison result box did not close"

# Title-bar functions: the main window minimise and close, the comparison window close only;
# neither maximise nor resize. Full screen: openbox offers it for the main window (it does for
# every normal window) and xfwm4 for both (for every window); where it is offered, the window
# undoes it at once.
expect_actions() {  # WINDOW NAME "ALLOWED..." "NOT ALLOWED..."
  local action
  for action in $3; do allows "$1" "$action" || fail "the $2 window does not allow $action"; done
  for action in $4; do
    ! allows "$1" "$action" || fail "the $2 window allows $action ($(xprop -id "$1" _NET_WM_WINDOW_TYPE _NET_WM_ALLOWED_ACTIONS))"
  done
}
expect_actions "$main" main "MINIMIZE CLOSE" "MAXIMIZE_HORZ MAXIMIZE_VERT RESIZE"
expect_actions "$compare" comparison "CLOSE" "MINIMIZE MAXIMIZE_HORZ MAXIMIZE_VERT RESIZE"
[ "$wm" = openbox ] && expect_actions "$compare" comparison "" "FULLSCREEN"
for window in "$main" "$compare"; do
  allows "$window" FULLSCREEN || continue
  size=$(xwininfo -id "$window" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w "x" h}')
  wmctrl -i -r "$window" -b add,fullscreen
  settle "$main" "$window"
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
# edge at the bottom of the screen, it asks for the place below, off the screen. Every window
# manager tried keeps a new window on the screen, though; that offset is only reported.
wmctrl -i -c "$compare"
wait_gone '^MD5值比较 - Sumvane!$' || fail "the comparison window did not close"
read -r mx my mw mh < <(frame_of "$main")
read -r _ client_y < <(client_origin "$main")
# The position is the frame's or the client area's, by the window's gravity.
frame_top=$((sh - mh))
[ "$(gravity_of "$main")" = NorthWest ] || frame_top=$((sh - mh + client_y - my))
wmctrl -i -r "$main" -e 0,60,$frame_top,-1,-1
settle "$main"
read -r mx my mw mh < <(frame_of "$main")
open_comparison
offset=$(comparison_offset)
read -r cx cy < <(client_origin "$compare")
read -r fx fy _ < <(frame_of "$compare")
read -r asked_x asked_y < <(xprop -id "$compare" WM_NORMAL_HINTS |
  sed -n 's/.*user specified location: \([-0-9]*\), \([-0-9]*\).*/\1 \2/p')
if [ "$(gravity_of "$compare")" = NorthWest ]; then
  asked="$((asked_x - mx)) $((asked_y - my - mh))"
else
  asked="$((asked_x - (cx - fx) - mx)) $((asked_y - (cy - fy) - my - mh))"
fi
note_shown_time "at the bottom of the screen"
echo "$wm: main frame's lower edge at $((my + mh)) of $sh: the comparison window asked" \
  "for offset ($asked), the window manager put it at ($offset)"
[ "$asked" = "0 0" ] || fail "at the bottom of the screen: asked for ($asked)"

quickest=$(printf '%s\n' "${shown_times[@]}" | sort -n | head -n1)
verdict="within the goal of $show_goal_ms ms"
((quickest <= show_goal_ms)) || verdict="over the goal of $show_goal_ms ms (a busy machine?)"
echo "$wm: comparison window shown after ${shown_times[*]} ms; quickest $quickest ms, $verdict"
((quickest <= show_limit_ms)) || fail "the comparison window is shown $quickest ms after the choice"
requests=$(wc -l <"$work/frame-requests" 2>/dev/null || echo 0)
echo "$wm: answers frame requests: $answers_frame_requests; the comparison window sent $requests"
[ $answers_frame_requests = yes ] || [ "$requests" = 0 ] ||
  fail "$requests frame requests sent to a window manager that never answers them"

close_and_expect_exit "$main" 50 "after closing"
echo "windows $wm at ${scale}x: placed by their frames, title-bar functions as above" \
  "(screenshot: $out/windows-$wm-${scale}x.png)"
