#!/usr/bin/env bash
# Scripted sessions with the real program in Xvfb, files dropped from another process by XDND.
#   session.sh PROGRAM DRAG_SOURCE writes    a whole session under strace: start, drop files,
#                                            compute a text, copy, compare, close. It fails on
#                                            any open for writing or creating outside the
#                                            toolkit's own folders, and checks what was copied.
#   session.sh PROGRAM DRAG_SOURCE bare      the same in a bare session (as after su, or over
#                                            ssh -X): HOME, XDG_* and DBUS_SESSION_BUS_ADDRESS
#                                            unset; nothing at all may be opened for writing or
#                                            created, and no D-Bus bus may be started.
#   session.sh PROGRAM DRAG_SOURCE clipboard MANAGER
#                                            copy, then close: with no clipboard manager the
#                                            program ends within 0.1 s; with MANAGER running,
#                                            the manager holds exactly the copied text after
#                                            the program has ended; with a manager that never
#                                            answers, the program still ends within about 1 s.
#   session.sh PROGRAM DRAG_SOURCE accessible
#                                            with a session bus and the AT-SPI bus, as a screen
#                                            reader turns accessibility on: the accessible tree
#                                            shows the edits named by their labels, the results
#                                            list's text, and the comparison box's text.
#   session.sh PROGRAM DRAG_SOURCE terminate a TERM signal while a 5 GiB file is digested and a
#                                            message box is open ends the program with exit
#                                            code 0 within one second.
#   session.sh PROGRAM DRAG_SOURCE shutdown  closing the window while a 5 GiB file is digested,
#                                            text workers run and a drop was just queued ends
#                                            the program with exit code 0 within one second.
#   session.sh PROGRAM DRAG_SOURCE selection a selection made with the mouse in the results list
#                                            while large files are digested is cancelled when
#                                            the next line is appended.
#   session.sh PROGRAM DRAG_SOURCE modal     while a message box is open the main window, like
#                                            every window of the program, takes no input, a
#                                            close included; once the box is answered, closing
#                                            ends the program at once.
set -euo pipefail
program=$1
drag_source=$2
mode=$3
clipboard_manager=${4:-}
test_name="session $mode"
source "$(dirname "$0")/xsession.sh"
start_x

digest_of() { md5sum "$1" | cut -c1-32 | tr a-f A-F; }
memo_x=300 memo_y=220          # a point in the results list
text_x=100 text_y=130          # in the text field
compute_x=540 compute_y=130    # the compute button

# The context menu's first item opens the comparison window: sets compare to it.
open_comparison() {
  compare=
  for _ in 1 2 3; do
    context_menu "$main" $memo_x $memo_y || break  # no menu after three tries
    xdotool key Down Return
    compare=$(wait_window '^MD5值比较 - Sumvane!$' 30) && break
  done
  [ -n "$compare" ] || fail "the comparison window did not appear"
}

# The comparison window's compare button opens a box. Sets compare and box to the two windows.
open_comparison_box() {
  open_comparison
  click_at "$compare" 117 118
  box=$(wait_window '^比较结果') || fail "no comparison result box"
}

mkdir "$work/files"
printf alpha >"$work/files/a.txt"
printf '' >"$work/files/b.bin"

# Selects the whole results list and copies it through the context menu (second item); fails
# unless the clipboard then holds $1. Also the way to wait for lines in the list.
copy_all_results() {
  for _ in 1 2 3; do
    click_at "$main" $memo_x $memo_y
    xdotool key ctrl+a
    context_menu "$main" $memo_x $memo_y || break  # no menu after three tries
    xdotool key Down Down Return
    copied=$(clipboard_once "$1") && break
  done
  [ "$copied" = "$1" ] || fail "copied text was: $copied"
}

# Closes the main window and waits for the program's end: sets exit_code and exit_ms, the time
# from the window's going to the end.
close_and_time_exit() {
  close_window "$main"
  local start
  start=$(date +%s%N)
  for _ in $(seq 500); do kill -0 "$app" 2>/dev/null || break; sleep 0.002; done  # its end, timed
  exit_ms=$((($(date +%s%N) - start) / 1000000))
  wait_exit "$app" 10
}

# Answers the open comparison box, closes the comparison window, then the main window, which
# ends the program with exit code 0.
answer_box_and_close_all() {
  xdotool windowactivate --sync "$box" key Return
  wait_gone '^比较结果' || fail "the comparison box did not close"
  close_window "$compare"
  wait_gone '^MD5值比较 - Sumvane!$' || fail "the comparison window did not close"
  close_and_expect_exit "$main" 50 "after closing both windows"
}

# The accessibility bus on the session's private bus, switched on as a screen reader does.
start_accessibility_bus() {
  /usr/libexec/at-spi-bus-launcher --launch-immediately >"$work/at-spi.log" 2>&1 &
  wait_for 50 dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus \
    org.freedesktop.DBus.Properties.Set string:org.a11y.Status string:IsEnabled \
    variant:boolean:true >/dev/null 2>&1 || fail "the accessibility bus did not start"
}

# The accessible tree of the running program (Debian's Python has the AT-SPI bindings).
accessible_tree() {
  /usr/bin/python3 "$(dirname "$0")/AccessibleTree.py" sumvane >"$work/tree.txt" 2>&1 ||
    fail "could not read the accessible tree: $(cat "$work/tree.txt")"
}

# Fails unless the accessible tree has a line that contains each of the texts "$@".
tree_shows() {
  local line
  while IFS= read -r line; do
    local all=yes
    for text in "$@"; do [[ "$line" == *"$text"* ]] || all=; done
    [ -n "$all" ] && return 0
  done <"$work/tree.txt"
  cat "$work/tree.txt" >&2
  fail "the accessible tree has no line with: $*"
}

[ "$mode" = accessible ] && start_accessibility_bus

# Both, in a session with a private home (writes) or with no home, XDG folders or session bus
# at all (bare), where even the toolkit has nowhere to write and nothing to talk to.
traced=(strace -f -qq -e trace=open,openat,openat2,creat,mkdir,mkdirat,execve -o "$work/strace.out")
if [ "$mode" = bare ]; then
  mkdir "$work/tmp"
  unset_session=(-u HOME -u DBUS_SESSION_BUS_ADDRESS)
  for name in $(compgen -e | grep '^XDG_'); do unset_session+=(-u "$name"); done
  # Inside $work, where a runtime folder would appear.
  env "${unset_session[@]}" TMPDIR="$work/tmp" "${traced[@]}" "$program" >"$work/program.log" 2>&1 &
elif [ "$mode" = writes ]; then
  "${traced[@]}" "$program" >"$work/program.log" 2>&1 &
else
  "$program" >"$work/program.log" 2>&1 &
fi
app=$!
main=$(wait_window '^Sumvane! 2\.0 Build 070208') || fail "the main window did not appear"
target=$main tx=$memo_x ty=$memo_y

if [ "$mode" = writes ] || [ "$mode" = bare ]; then
  drag_files "$work/files/a.txt" "$work/files/b.bin"
  files="$(digest_of "$work/files/a.txt")   $work/files/a.txt
$(digest_of "$work/files/b.bin")   $work/files/b.bin"
  copy_all_results "$files"  # both files' lines are there before the text's
  click_at "$main" $text_x $text_y
  xdotool type --delay 20 abc
  click_at "$main" $compute_x $compute_y
  # Select the whole results list and copy it through the context menu (second item).
  expected="$files
900150983CD24FB0D6963F7D28E17F72   abc"
  copy_all_results "$expected"
  open_comparison_box
  answer_box_and_close_all

  # strace saw the session: the dropped file was opened, read-only.
  grep -F "\"$work/files/a.txt\"" "$work/strace.out" | grep -q O_RDONLY ||
    fail "strace did not see the dropped file being opened read-only"
  # Every open that could write or create a file, outside the private home and the toolkit's
  # cache and configuration folders.
  grep -E 'O_WRONLY|O_RDWR|O_CREAT|O_TRUNC|creat\(|mkdir' "$work/strace.out" >"$work/writes" || true
  # The bare session has no private folders: nothing is exempt there.
  private="\"$work/"
  [ "$mode" = bare ] && private="\"$work/files/"
  grep -vF "$private" "$work/writes" | grep -vE '"/dev/(null|tty|pts/|dri/)' >"$work/outside" || true
  if [ -s "$work/outside" ]; then
    cat "$work/outside" >&2
    fail "opened files for writing"
  fi
  if [ "$mode" = bare ]; then
    ! grep -E 'execve\(' "$work/strace.out" | grep -v "$program" || fail "started another program"
    [ -z "$(ls -A "$work/tmp")" ] || fail "created in the temporary folder: $(ls -A "$work/tmp")"
    echo "session bare: nothing opened for writing or created, no other program started"
    exit 0
  fi
  echo "session writes: no file opened for writing; in the private folders:"
  (cd "$work" && find home config cache runtime -type f | sed 's/^/  /')
  exit 0
fi

if [ "$mode" = accessible ]; then
  click_at "$main" $text_x $text_y
  xdotool type --delay 20 abc
  click_at "$main" $compute_x $compute_y
  # Read again until the text's line is there (each reading takes a while).
  for _ in $(seq 20); do
    accessible_tree
    grep -qF "900150983CD24FB0D6963F7D28E17F72" "$work/tree.txt" && break
  done
  tree_shows 'text "正在处理："' 'labelled-by="正在处理："'
  tree_shows 'text "字符串MD5"' "text='abc'"
  tree_shows 'text "MD5计算结果"' \
    "text='900150983CD24FB0D6963F7D28E17F72   abc\\n'"
  tree_shows 'progress bar "文件MD5"'
  tree_shows 'status bar "待处理文件数："'
  # Two empty values: the box says they are identical.
  open_comparison_box
  accessible_tree
  tree_shows 'text "MD5值1："' 'labelled-by="MD5值1："'
  tree_shows 'text "MD5值2："' 'labelled-by="MD5值2："'
  tree_shows '两个MD5值完全相同'
  answer_box_and_close_all
  echo "session accessible: labelled edits, the results' text and the box's text are all exposed"
  exit 0
fi

if [ "$mode" = clipboard ]; then
  expected="900150983CD24FB0D6963F7D28E17F72   abc"
  # The same three times: with no clipboard manager, with one, and with one that hangs.
  for manager in none "$clipboard_manager" silent; do
    if [ "$manager" != none ]; then
      "$program" >"$work/program.log" 2>&1 &
      app=$!
      main=$(wait_window '^Sumvane! 2\.0 Build 070208') || fail "the main window did not appear"
    fi
    click_at "$main" $text_x $text_y
    xdotool type --delay 20 abc
    click_at "$main" $compute_x $compute_y
    copy_all_results "$expected"
    if [ "$manager" = none ]; then
      close_and_time_exit
      [ "$exit_code" = 0 ] || fail "exit code $exit_code with no clipboard manager"
      ((exit_ms < 100)) || fail "with no clipboard manager the exit took $exit_ms ms"
      echo "session clipboard: with no manager, exit code 0, $exit_ms ms after the window went"
      continue
    fi
    if [ "$manager" = silent ]; then
      "$clipboard_manager" silent >"$work/saved" 2>"$work/manager.log" &
    else
      "$manager" >"$work/saved" 2>"$work/manager.log" &
    fi
    manager_pid=$!
    wait_line "$work/manager.log" ready || fail "the clipboard manager did not start"
    close_and_time_exit
    if [ "$manager" = silent ]; then
      [ "$exit_code" = 0 ] || fail "exit code $exit_code with a hung clipboard manager"
      ((exit_ms < 1300)) || fail "with a hung clipboard manager the exit took $exit_ms ms"
      echo "session clipboard: with a manager that never answers, exit code 0," \
        "$exit_ms ms after the window went"
      continue
    fi
    [ "$exit_code" = 0 ] || fail "exit code $exit_code with a clipboard manager"
    ((exit_ms < 1100)) || fail "with a clipboard manager the exit took $exit_ms ms"
    [ "$(cat "$work/saved")" = "$expected" ] || fail "the manager saved: $(cat "$work/saved")"
    pasted=$(xclip -o -selection clipboard 2>/dev/null) || pasted=
    [ "$pasted" = "$expected" ] || fail "after the exit the clipboard holds: $pasted"
    echo "session clipboard: the manager holds the copied text; exit code 0," \
      "$exit_ms ms after the window went"
    kill "$manager_pid"
  done
  exit 0
fi

if [ "$mode" = terminate ]; then
  truncate -s 5G "$work/files/huge"
  drag_files "$work/files/huge"
  wait_opened "$app" "$work/files/huge" || fail "the digest did not start"
  open_comparison_box
  kill -TERM "$app"
  expect_exit 10 "after TERM (\"timeout\": still running after 1 s)"
  echo "session terminate: TERM during a digest with a message box open: exit code 0"
  exit 0
fi

if [ "$mode" = modal ]; then
  truncate -s 5G "$work/files/huge"
  drag_files "$work/files/huge"
  wait_opened "$app" "$work/files/huge" || fail "the digest did not start"
  open_comparison_box
  # Through the window manager, as its close button or a task bar would, to the main window
  # itself (a key press would go to the box, which has the focus).
  wmctrl -i -c "$main"
  sleep 1  # on purpose: time for an end that must not come
  kill -0 "$app" 2>/dev/null || fail "the program ended while its message box was open"
  xwininfo -id "$box" >/dev/null 2>&1 || fail "the box went away"
  xdotool windowactivate --sync "$box" key Return
  wait_gone '^比较结果' || fail "the box did not close"
  close_and_expect_exit "$main" 10 "after the box was answered and the window closed"
  echo "session modal: the close waited for the box; then the program ended with exit code 0"
  exit 0
fi

if [ "$mode" = selection ]; then
  # A small file gives the first line at once; the sparse ones take seconds each.
  for big in big1 big2 big3; do truncate -s 2G "$work/files/$big"; done
  drag_files "$work/files/a.txt" "$work/files/big1" "$work/files/big2" "$work/files/big3"
  # The first line is in once big1 is being read and the program has caught up.
  wait_opened "$app" "$work/files/big1" || fail "the digest of big1 did not start"
  caught_up "$main"
  first_line="$(digest_of "$work/files/a.txt")   $work/files/a.txt"
  # Select part of the first line with the mouse, then copy it through the context menu.
  read -r x y < <(client_origin "$main")
  xdotool mousemove $((x + 14)) $((y + 170)) mousedown 1 mousemove $((x + 120)) $((y + 170)) \
    mouseup 1
  context_menu "$main" $memo_x $memo_y || true
  xdotool key Down Down Return
  selected=$(clipboard_other_than "") || selected=
  [ -n "$selected" ] && [ "${first_line#"$selected"}" != "$first_line" ] ||
    fail "the mouse selected \"$selected\", not the start of \"$first_line\""
  echo "session selection: selected and copied \"$selected\" while big1 was digested"

  # What the selection is now, seen through the comparison window, which the menu opens with
  # the selection in its first field: that field's text, copied, or "" for none.
  selection_now() {
    printf 'none' | xclip -selection clipboard
    local compare
    open_comparison
    xdotool windowactivate --sync "$compare" key ctrl+a ctrl+c
    caught_up "$compare"  # the copy, if the field held text, is made
    now=$(xclip -o -selection clipboard 2>/dev/null) || now=
    [ "$now" = none ] && now=
    wmctrl -i -c "$compare"
    wait_gone '^MD5值比较 - Sumvane!$' 30 || true
  }
  # Each look takes about a second: up to a minute of them.
  started=$SECONDS
  while ((SECONDS - started < 60)); do
    selection_now
    [ -z "$now" ] && break
    [ "$now" = "$selected" ] || fail "the selection changed to \"$now\""
  done
  [ -z "$now" ] || fail "the selection was still there after a minute"
  # It went because a line was appended: the list now holds the first big file's line as well.
  click_at "$main" $memo_x $memo_y
  xdotool key ctrl+a
  context_menu "$main" $memo_x $memo_y || true
  xdotool key Down Down Return
  lines=$(clipboard_other_than none) || lines=
  [ "$(sed -n 2p <<<"$lines" | sed 's/^[0-9A-F]\{32\}   //')" = "$work/files/big1" ] ||
    fail "the selection went, but the list holds: $lines"
  echo "session selection: cancelled when the line for big1 was appended"
  exit 0
fi

# shutdown: a 5 GiB file being digested, text workers, a drop just queued, then close.
truncate -s 5G "$work/files/huge"
drag_files "$work/files/huge" "$work/files/a.txt"
wait_opened "$app" "$work/files/huge" || fail "the digest did not start"
click_at "$main" $compute_x $compute_y
click_at "$main" $compute_x $compute_y
click_at "$main" $compute_x $compute_y
drag_files "$work/files/a.txt" "$work/files/b.bin"
close_window "$main"
start=$(date +%s%N)
wait_exit "$app" 10
elapsed_ms=$((($(date +%s%N) - start) / 1000000))
[ "$exit_code" = 0 ] ||
  fail "exit code $exit_code (\"timeout\": still running 1 s after the window went)"
! grep -qiE 'abort|destroyed while thread|terminate called' "$work/program.log" ||
  fail "printed about aborted threads"
echo "session shutdown: ended with exit code 0, ${elapsed_ms} ms after the window went"
