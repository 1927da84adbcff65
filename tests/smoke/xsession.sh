# Shared by the real-window tests (sourced): a private X server with a window manager, and ways
# to act on windows as a user does. Needs $work (a scratch folder) to be set.

pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "$test_name: $*" >&2
  for log in "$work"/*.log; do [ -s "$log" ] && { echo "--- $log" >&2; tail -n 20 "$log" >&2; }; done
  exit 1
}

# An Xvfb of size $1 on a free display, whose name (":N") it puts in xvfb_display. Another X server
# starting at the same moment can take the number this one chose, and then this one exits: it
# is simply started again. (Within one ctest run the tests that start X servers run one at a
# time, so that this race cannot hand a test another test's server.)
start_xvfb() {
  local attempt xvfb
  for attempt in 1 2 3 4 5; do
    exec 3>"$work/display"
    # -noreset: a server resets whenever its last client leaves, and a client that connects
    # meanwhile (the window manager, while xprop polls for it) is refused.
    Xvfb -displayfd 3 -screen 0 "$1" -nolisten tcp -noreset >"$work/xvfb.log" 2>&1 &
    xvfb=$!
    exec 3>&-
    for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
    local number
    number=$(cat "$work/display" 2>/dev/null)
    if [ -n "$number" ] && kill -0 "$xvfb" 2>/dev/null &&
      xdpyinfo -display ":$number" >/dev/null 2>&1; then
      pids+=("$xvfb")
      xvfb_display=":$number"
      return 0
    fi
    kill "$xvfb" 2>/dev/null || true
    wait "$xvfb" 2>/dev/null || true
  done
  return 1
}

# The window managers the suite knows, one function each: start_wm_NAME starts NAME on $DISPLAY
# (its log in $work/NAME.log, its process in pids) and returns once it manages windows. Each
# waits by polling what the window manager shows (its check window, its log, its bus), not by
# sleeping a fixed time.
start_wm_openbox() {
  openbox >"$work/openbox.log" 2>&1 &
  pids+=($!)
  wait_wm_check openbox
  sleep 0.3
}
start_wm_xfwm4() {
  xfwm4 --compositor=off --sm-client-disable >"$work/xfwm4.log" 2>&1 &
  pids+=($!)
  wait_wm_check xfwm4
  sleep 0.3
}
# KWin as Plasma's X11 session runs it, without compositing (Xvfb has no GL); its frames come
# from the Breeze decoration.
start_wm_kwin() {
  KWIN_COMPOSE=N kwin_x11 --replace >"$work/kwin.log" 2>&1 &
  pids+=($!)
  wait_wm_check kwin
}
start_wm_mutter() {
  mutter --x11 --replace --sm-disable >"$work/mutter.log" 2>&1 &
  pids+=($!)
  wait_wm_check mutter
}
# GNOME Shell exits without a system bus: a second private bus stands in for it. It starts in
# its overview, which the first Escape leaves, as a user would.
start_wm_gnome_shell() {
  local system_bus
  system_bus=$(dbus-daemon --session --fork --print-address=1 --print-pid=1) || fail "no system bus"
  pids+=("$(sed -n 2p <<<"$system_bus")")
  DBUS_SYSTEM_BUS_ADDRESS=$(sed -n 1p <<<"$system_bus") \
    gnome-shell --x11 --replace --sm-disable >"$work/gnome-shell.log" 2>&1 &
  pids+=($!)
  wait_wm_check gnome-shell
  wait_for 300 grep -q "GNOME Shell started" "$work/gnome-shell.log" ||
    fail "gnome-shell did not say it started"
  xdotool key Escape
  wait_for 100 overview_closed || fail "gnome-shell stayed in its overview"
}
overview_closed() {
  dbus-send --session --print-reply --dest=org.gnome.Shell /org/gnome/Shell \
    org.freedesktop.DBus.Properties.Get string:org.gnome.Shell string:OverviewActive 2>/dev/null |
    grep -q 'boolean false'
}

# Runs "$@" every tenth of a second until it succeeds, at most $1 times.
wait_for() {
  local tries=$1
  shift
  for _ in $(seq "$tries"); do "$@" && return 0; sleep 0.1; done
  return 1
}
wm_checks_in() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
wait_wm_check() { wait_for 100 wm_checks_in || fail "$1 did not start"; }

# Xvfb, the window manager $1 (openbox, the default, or any start_wm_ above: xfwm4, kwin,
# mutter, gnome-shell), a private session bus and a private home for Qt. Returns once the
# window manager has taken the screen. $2: the screen's size (default 1024x768x24).
start_x() {
  local wm=${1:-openbox}
  start_xvfb "${2:-1024x768x24}" || fail "Xvfb did not start"
  export DISPLAY=$xvfb_display
  mkdir -p "$work/home" "$work/config" "$work/cache" "$work/runtime"
  chmod 700 "$work/runtime"
  export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache" \
    XDG_RUNTIME_DIR="$work/runtime"
  unset QT_QPA_PLATFORM
  # A private session bus: xfwm4, KWin and GNOME Shell need one, and without one libdbus would
  # start a lasting bus of its own for the program (dbus-launch, where dbus-x11 is installed).
  local bus
  bus=$(dbus-daemon --session --fork --print-address=1 --print-pid=1) || fail "no session bus"
  pids+=("$(sed -n 2p <<<"$bus")")
  export DBUS_SESSION_BUS_ADDRESS=$(sed -n 1p <<<"$bus")
  declare -F "start_wm_${wm//-/_}" >/dev/null || fail "unknown window manager $wm"
  "start_wm_${wm//-/_}"
}

# The id of the visible window whose title matches the regular expression $1, waiting up to
# $2 tenths of a second (default 100). A search can fail outright when some other window goes
# away while it looks (a menu closing, say), so it is simply tried again.
wait_window() {
  local id
  for _ in $(seq "${2:-100}"); do
    id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n1) || true
    if [ -n "$id" ]; then
      echo "$id"
      return 0
    fi
    sleep 0.1
  done
  return 1
}

# The absolute position of a window's client area: "X Y".
client_origin() {
  xwininfo -id "$1" | awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4} END {print x, y}'
}

# Clicks at client coordinates ($2, $3) of window $1 (button $4, default 1).
click_at() {
  read -r x y < <(client_origin "$1")
  # No --sync: it waits for a motion event, and there is none when the pointer is there already.
  xdotool mousemove $((x + $2)) $((y + $3)) sleep 0.05 click "${4:-1}"
}

# Closes a window as its close button does: the window manager sends WM_DELETE_WINDOW.
close_window() {
  xdotool windowactivate --sync "$1" key --clearmodifiers alt+F4
}

# Drags the files "$@" from a drag source onto window $target at client point ($tx, $ty).
drag_files() {
  # Like any Qt program, with no session bus it would start one of its own (where dbus-x11 is
  # installed) and leave it running.
  DBUS_SESSION_BUS_ADDRESS=${DBUS_SESSION_BUS_ADDRESS:-disabled:} \
    "$drag_source" "$@" >"$work/drag.log" 2>&1 &
  local source=$!
  local source_window
  source_window=$(wait_window '^drag source$') || fail "the drag source did not appear"
  read -r sx sy < <(client_origin "$source_window")
  read -r x y < <(client_origin "$target")
  xdotool mousemove --sync $((sx + 50)) $((sy + 50)) mousedown 1
  for step in 1 2 3 4 5 6; do
    xdotool mousemove --sync $((sx + 50 + (x + tx - sx - 50) * step / 6)) \
      $((sy + 50 + (y + ty - sy - 50) * step / 6))
    sleep 0.05
  done
  sleep 0.2
  xdotool mouseup 1
  for _ in $(seq 50); do grep -q '^drop' "$work/drag.log" && break; sleep 0.1; done
  grep -q '^drop accepted' "$work/drag.log" || fail "the drop was not accepted"
  wait "$source" 2>/dev/null || true
}

# Closes window $1 as its close button does, then expects the program ($app) to end with exit
# code 0 within $2 tenths of a second; $3 says when, in the failure message.
close_and_expect_exit() {
  close_window "$1"
  expect_exit "$2" "$3"
}

# Expects the program ($app) to end with exit code 0 within $1 tenths of a second; $2 says when.
expect_exit() {
  wait_exit "$app" "$1"
  [ "$exit_code" = 0 ] || fail "exit code $exit_code $2"
}

# Waits for process $1 (a child of this shell) to end within $2 tenths of a second; sets
# exit_code to its exit code, or to "timeout".
wait_exit() {
  for _ in $(seq "$2"); do kill -0 "$1" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$1" 2>/dev/null; then
    exit_code=timeout
    return
  fi
  exit_code=0
  wait "$1" || exit_code=$?
}
