# The real-window tests' side of the session harness, tests/harness/xsession.py (sourced, with no
# arguments, by a test script): start_x runs the script again inside a private session, and the
# functions below are the harness's commands under the names the scripts use. The session (X
# server, window manager, bus, folders), finding windows, waiting and the teardown all live in
# the harness; what is here only passes arguments on.

harness=$(cd "$(dirname "${BASH_SOURCE[0]}")/../harness" && pwd)/xsession.py
script_args=("$@")  # the test script's own arguments: source passes them on
xs() { /usr/bin/python3 "$harness" "$@"; }

# start_x [WM] [SCREEN]: the window manager WM (openbox by default; any the harness knows, or
# none) on an X server of size SCREEN (1024x768x24 by default), a private session bus and
# private HOME and XDG folders. The script is started again inside that session, from its first
# line: what comes before start_x must do nothing that cannot be done twice. Sets work, the
# session's scratch folder; its *.log files are shown if the script fails.
start_x() {
  if [ -z "${XSESSION_WORK:-}" ]; then
    exec /usr/bin/python3 "$harness" run --wm "${1:-openbox}" --screen "${2:-1024x768x24}" -- \
      "$0" "${script_args[@]}"
  fi
  work=$XSESSION_WORK
}

fail() {
  echo "$test_name: $*" >&2
  exit 1
}

# Runs "$@" every tenth of a second until it succeeds, at most $1 times: for the scripts' own
# conditions; windows, popups, logs and the clipboard are waited for by the harness below.
wait_for() {
  local tries=$1
  shift
  for _ in $(seq "$tries"); do "$@" && return 0; sleep 0.1; done
  return 1
}

# The id of the visible window whose title matches the regular expression $1, waiting up to
# $2 tenths of a second (default 100).
wait_window() { xs window "$1" --timeout "$(tenths "${2:-100}")"; }
# Waits up to $2 tenths of a second (default 50) until no visible window's title matches $1.
wait_gone() { xs gone "$1" --timeout "$(tenths "${2:-50}")"; }
# Waits up to 3 s (a loaded machine) for a popup menu to be shown.
wait_menu() { xs menu --timeout 3; }
# Right-clicks at client point ($2, $3) of window $1 until a popup menu is shown, at most three
# times: a right click that comes too early opens none. Returns 1 when none was.
context_menu() {
  for _ in 1 2 3; do
    click_at "$1" "$2" "$3" 3
    wait_menu && return 0
  done
  return 1
}
# Waits until the program owning window $1 has handled every event sent to it so far.
caught_up() { xs caught-up "$1"; }
# Waits until the frames of windows $2... (default: $1) stop moving; $1 is the program's window.
settle() { xs settle "$@" || true; }
# Waits up to $3 tenths of a second (default 50) for a line matching $2 in file $1.
wait_line() { xs line "$1" "$2" --timeout "$(tenths "${3:-50}")"; }
# Waits until process $1 has the file $2 open.
wait_opened() { xs opened "$1" "$2"; }
# The clipboard's text, once it is $1 (or after 2 s); fails if it never is.
clipboard_once() { xs clipboard --is "$1"; }
# The clipboard's text, once it is other than $1 (or after 2 s).
clipboard_other_than() { xs clipboard --not "$1"; }
tenths() { echo "$(($1 / 10)).$(($1 % 10))"; }

# The absolute position of a window's client area: "X Y".
client_origin() { xs origin "$1"; }
# The outer rectangle of window $1, its frame included: "X Y WIDTH HEIGHT".
frame_of() { xs frame "$1"; }

# Clicks at client coordinates ($2, $3) of window $1 (button $4, default 1).
click_at() { xs click "$@"; }

# Drags the files "$@" from a drag source ($drag_source) onto window $target at client point
# ($tx, $ty); returns once the drop was accepted and the drag source has ended.
drag_files() {
  local verdict
  verdict=$(xs drag "$drag_source" "$target" "$tx" "$ty" "$@") ||
    fail "the drop was not accepted: $verdict"
}

# Closes window $1 as its close button does (the window manager sends WM_DELETE_WINDOW) and
# returns once it is no longer shown or the program ($app) has ended. On a loaded machine, now
# and then, the window manager does not take the synthetic alt+F4 as its close binding, and the
# keys reach the focused program as ordinary key presses. If the window is still shown 2 s after
# the keys, it is closed through the window manager's close request instead (as a task bar
# does), and that is said.
close_window() {
  xdotool windowactivate --sync "$1" key --clearmodifiers alt+F4
  program_hides_within 2 "$1" && return 0
  echo "$test_name: window $1 still shown 2 s after alt+F4 (focus: $(xdotool getwindowfocus)," \
    "$(xprop -root _NET_ACTIVE_WINDOW | sed 's/.*# //')); closing it through the window manager" >&2
  wmctrl -i -c "$1"
  program_hides_within 2 "$1" || fail "window $1 did not close"
}
# Waits up to $1 seconds until the program ($app) has ended or its window $2 is no longer shown.
program_hides_within() {
  local deadline=$((${EPOCHREALTIME/./} + $1 * 1000000))
  # No pipe into grep -q: under pipefail, a writer cut off by grep's early exit reads as "not
  # shown".
  while kill -0 "$app" 2>/dev/null && [[ $(xwininfo -id "$2" 2>/dev/null) == *IsViewable* ]]; do
    ((${EPOCHREALTIME/./} < deadline)) || return 1
    sleep 0.02
  done
}

# Closes window $1 as its close button does, then expects the program ($app) to end with exit
# code 0 within $2 tenths of a second of the window's going; $3 says when, in the failure
# message.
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
    # What each of its threads is waiting in, for the failure message's reader.
    local task
    for task in /proc/"$1"/task/*; do
      # The state is the field after the name, which may hold spaces and parentheses.
      echo "  thread $(cat "$task/comm" 2>/dev/null):" \
        "$(sed 's/.*) //; s/ .*//' "$task/stat" 2>/dev/null) $(cat "$task/wchan" 2>/dev/null)" >&2
    done
    return
  fi
  exit_code=0
  wait "$1" || exit_code=$?
}
