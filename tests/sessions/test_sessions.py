"""Sessions a user has with the real program under openbox, files dropped from another process
by XDND: what it writes (nothing, also in a bare session), how soon it ends when closed or
terminated in the middle of its work, what happens to the clipboard at its end, what a screen
reader reads, what a message box holds back, the fate of a mouse selection, and a drop whose list
is larger than one X request."""
import os
import re
import signal
import subprocess
import time
import urllib.parse

import pytest

from program_driver import BOX_TITLE, COMPARISON_TITLE, COMPUTE_BUTTON, RESULTS_LIST, result_line

ABC_LINE = "900150983CD24FB0D6963F7D28E17F72   abc"


@pytest.fixture
def files(program_session):
    """A folder of files to drop: a.txt (five bytes) and b.bin (empty)."""
    folder = os.path.join(program_session.work, "files")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "a.txt"), "w") as a:
        a.write("alpha")
    open(os.path.join(folder, "b.bin"), "w").close()
    return folder


def sparse(folder, name, size):
    """A file of `size` bytes of zeros that takes no room: seconds of digest each GiB."""
    path = os.path.join(folder, name)
    with open(path, "w") as created:
        created.truncate(size)
    return path


GiB = 1 << 30


# What the program writes ---------------------------------------------------------------------

STRACE = ["strace", "-f", "-qq", "-e", "trace=open,openat,openat2,creat,mkdir,mkdirat,execve"]


def whole_session_under_strace(ps, files, env=None):
    """Starts the program under strace, then: drop two files, compute a text, copy, compare,
    close. Returns strace's lines."""
    trace = os.path.join(ps.work, "strace.out")
    ps.start(env=env, wrapper=[*STRACE, "-o", trace])
    a, b = os.path.join(files, "a.txt"), os.path.join(files, "b.bin")
    ps.drag(ps.main, *RESULTS_LIST, a, b)
    dropped = result_line(a) + "\n" + result_line(b)
    ps.copy_all_results(dropped)  # both files' lines are there before the text's
    ps.compute_text("abc")
    ps.copy_all_results(dropped + "\n" + ABC_LINE)
    ps.answer_box_and_close_all(*ps.open_comparison_box())
    with open(trace, errors="replace") as traced:
        lines = traced.read().splitlines()
    opened = [line for line in lines if '"%s"' % a in line]
    assert any("O_RDONLY" in line for line in opened), \
        "strace did not see the dropped file being opened read-only"
    return lines


def writes_outside(lines, exempt):
    """Every open that could write or create a file, but in the folder `exempt` and the
    terminal and graphics devices."""
    writes = [line for line in lines if re.search(r"O_WRONLY|O_RDWR|O_CREAT|O_TRUNC|creat\(|mkdir", line)]
    return [line for line in writes if exempt not in line and
            not re.search(r'"/dev/(null|tty|pts/|dri/)', line)]


@pytest.mark.program(started=False)
def test_session_writes_no_file_outside_its_private_folders(program_session, files):
    ps = program_session
    lines = whole_session_under_strace(ps, files)
    # The private home and the toolkit's cache and configuration folders are all in the work
    # folder.
    outside = writes_outside(lines, '"%s/' % ps.work)
    assert not outside, "opened files for writing:\n" + "\n".join(outside)
    print("no file opened for writing; in the private folders:")
    for folder in ("home", "config", "cache", "runtime"):
        for where, _, names in os.walk(os.path.join(ps.work, folder)):
            for name in names:
                print("  " + os.path.relpath(os.path.join(where, name), ps.work))


@pytest.mark.program(started=False)
def test_bare_session_writes_nothing_and_starts_no_program(program_session, files):
    # As after su, or over ssh -X: no home, no XDG folders, no session bus, where even the toolkit
    # has nowhere to write and nothing to talk to; a runtime folder would appear in tmp.
    ps = program_session
    tmp = os.path.join(ps.work, "tmp")
    os.mkdir(tmp)
    bare = {name: None for name in ps.s.env if name.startswith("XDG_")}
    bare.update(HOME=None, DBUS_SESSION_BUS_ADDRESS=None, TMPDIR=tmp)
    lines = whole_session_under_strace(ps, files, env=bare)
    # No private folders: nothing but the dropped files' folder is exempt.
    outside = writes_outside(lines, '"%s/' % files)
    assert not outside, "opened files for writing:\n" + "\n".join(outside)
    started = [line for line in lines if "execve(" in line and ps.built.program not in line]
    assert not started, "started another program:\n" + "\n".join(started)
    assert not os.listdir(tmp), "created in the temporary folder: %s" % os.listdir(tmp)


# Ending in the middle of work ----------------------------------------------------------------

def test_close_during_digest_text_workers_and_queued_drop_exits_within_a_second(program_session, files):
    ps = program_session
    huge = sparse(files, "huge", 5 * GiB)
    a, b = os.path.join(files, "a.txt"), os.path.join(files, "b.bin")
    ps.drag(ps.main, *RESULTS_LIST, huge, a)
    assert ps.s.wait_opened(ps.program.pid, huge), "the digest did not start"
    for _ in range(3):
        ps.click(ps.main, *COMPUTE_BUTTON)  # a text worker each
    ps.drag(ps.main, *RESULTS_LIST, a, b)
    ps.close_window(ps.main)
    start = time.monotonic()
    code = ps.program.wait_exit(1)
    elapsed_ms = (time.monotonic() - start) * 1000
    assert code == 0, "exit code %s (\"timeout\": still running 1 s after the window went)" % (
        "timeout" if code is None else code)
    assert not re.search(r"abort|destroyed while thread|terminate called", ps.program.log(), re.I), \
        "printed about aborted threads"
    print("ended with exit code 0, %d ms after the window went" % elapsed_ms)


def test_term_during_digest_with_message_box_open_exits_within_a_second(program_session, files):
    ps = program_session
    huge = sparse(files, "huge", 5 * GiB)
    ps.drag(ps.main, *RESULTS_LIST, huge)
    assert ps.s.wait_opened(ps.program.pid, huge), "the digest did not start"
    ps.open_comparison_box()
    ps.program.proc.send_signal(signal.SIGTERM)
    ps.expect_exit(1, "after TERM (\"timeout\": still running after 1 s)")


def test_close_waits_for_open_message_box_then_exits_at_once(program_session, files):
    # While a message box is open the main window, like every window of the program, takes no
    # input, a close included.
    ps = program_session
    huge = sparse(files, "huge", 5 * GiB)
    ps.drag(ps.main, *RESULTS_LIST, huge)
    assert ps.s.wait_opened(ps.program.pid, huge), "the digest did not start"
    _, box = ps.open_comparison_box()
    # Through the window manager, as its close button or a task bar would, to the main window
    # itself (a key press would go to the box, which has the focus).
    ps.close_wm(ps.main)
    time.sleep(1)  # on purpose: time for an end that must not come
    assert ps.program.running(), "the program ended while its message box was open"
    assert subprocess.run(["xwininfo", "-id", box], env=ps.s.env,
                          capture_output=True).returncode == 0, "the box went away"
    ps.answer(box)
    assert ps.s.wait_gone(BOX_TITLE), "the box did not close"
    ps.close_and_expect_exit(ps.main, 1, "after the box was answered and the window closed")


# The clipboard at the end --------------------------------------------------------------------

def copy_text_line(ps):
    ps.compute_text("abc")
    ps.copy_all_results(ABC_LINE)


def start_clipboard_manager(ps, *args):
    """The test's clipboard manager: what it saves goes to `saved`, returned."""
    saved = os.path.join(ps.work, "saved")
    manager_log = ps.s.log_path("manager")
    with open(saved, "wb") as out, open(manager_log, "wb") as err:
        ps.s.popen([ps.built.clipboard_manager, *args], stdout=out, stderr=err)
    assert ps.s.wait_line(manager_log, "ready"), "the clipboard manager did not start"
    return saved


def test_exit_with_no_clipboard_manager_within_100_ms(program_session):
    ps = program_session
    copy_text_line(ps)
    code, exit_ms = ps.close_and_time_exit()
    assert code == 0, "exit code %s with no clipboard manager" % code
    print("with no manager, exit code 0, %d ms after the window went" % exit_ms)
    assert exit_ms < 100, "with no clipboard manager the exit took %d ms" % exit_ms


def test_clipboard_manager_holds_copied_text_after_exit(program_session):
    ps = program_session
    copy_text_line(ps)
    saved = start_clipboard_manager(ps)
    code, exit_ms = ps.close_and_time_exit()
    assert code == 0, "exit code %s with a clipboard manager" % code
    print("the manager's exit code 0, %d ms after the window went" % exit_ms)
    assert exit_ms < 1100, "with a clipboard manager the exit took %d ms" % exit_ms
    with open(saved, errors="replace") as text:
        held = text.read().rstrip("\n")
    assert held == ABC_LINE, "the manager saved: %s" % held
    pasted = ps.clipboard_text()
    assert pasted == ABC_LINE, "after the exit the clipboard holds: %s" % pasted


def test_exit_with_hung_clipboard_manager_within_about_a_second(program_session):
    ps = program_session
    copy_text_line(ps)
    start_clipboard_manager(ps, "silent")
    code, exit_ms = ps.close_and_time_exit()
    assert code == 0, "exit code %s with a hung clipboard manager" % code
    print("with a manager that never answers, exit code 0, %d ms after the window went" % exit_ms)
    assert exit_ms < 1300, "with a hung clipboard manager the exit took %d ms" % exit_ms


# A screen reader's view ----------------------------------------------------------------------

def accessible_tree(ps):
    """The accessible tree of the running program, one line an object (tests/tools)."""
    result = subprocess.run(["/usr/bin/python3", ps.built.accessible_tree, "sumvane"], env=ps.s.env,
                            capture_output=True, text=True, timeout=60)
    assert result.returncode == 0, "could not read the accessible tree: %s%s" % (
        result.stdout, result.stderr)
    return result.stdout.splitlines()


def shows(tree, *texts):
    """Whether the tree has a line that holds each of `texts`."""
    return any(all(text in line for text in texts) for line in tree)


@pytest.mark.program(accessibility=True)
def test_screen_reader_reads_labelled_edits_results_and_box_text(program_session):
    ps = program_session
    ps.compute_text("abc")
    # Read again until the text's line is there (each reading takes a while).
    for _ in range(20):
        tree = accessible_tree(ps)
        if shows(tree, "900150983CD24FB0D6963F7D28E17F72"):
            break
    for texts in (('text "正在处理："', 'labelled-by="正在处理："'),
                  ('text "字符串MD5"', "text='abc'"),
                  ('text "MD5计算结果"', "text='%s\\n'" % ABC_LINE),
                  ('progress bar "文件MD5"',),
                  ('status bar "待处理文件数："',)):
        assert shows(tree, *texts), "the accessible tree has no line with %s:\n%s" % (
            texts, "\n".join(tree))
    # Two empty values: the box says they are identical.
    compare, box = ps.open_comparison_box()
    tree = accessible_tree(ps)
    for texts in (('text "MD5值1："', 'labelled-by="MD5值1："'),
                  ('text "MD5值2："', 'labelled-by="MD5值2："'),
                  ("两个MD5值完全相同",)):
        assert shows(tree, *texts), "the accessible tree has no line with %s:\n%s" % (
            texts, "\n".join(tree))
    ps.answer_box_and_close_all(compare, box)


# A selection in the results list -------------------------------------------------------------

def test_mouse_selection_cancelled_when_next_line_appended(program_session, files):
    ps = program_session
    # A small file gives the first line at once; the sparse ones take seconds each.
    a = os.path.join(files, "a.txt")
    big = [sparse(files, name, 2 * GiB) for name in ("big1", "big2", "big3")]
    ps.drag(ps.main, *RESULTS_LIST, a, *big)
    # The first line is in once big1 is being read and the program has caught up.
    assert ps.s.wait_opened(ps.program.pid, big[0]), "the digest of big1 did not start"
    ps.s.caught_up(ps.main)
    first_line = result_line(a)
    # Select part of the first line with the mouse, then copy it through the context menu.
    x, y = ps.s.geometry(ps.main)[:2]
    ps.s.x("xdotool", "mousemove", str(x + 14), str(y + 170), "mousedown", "1",
           "mousemove", str(x + 120), str(y + 170), "mouseup", "1")
    ps.choose_from_context_menu(ps.main, *RESULTS_LIST, 2, ps.clipboard_text, timeout=2)
    selected = ps.clipboard_text()
    assert selected and first_line.startswith(selected), \
        'the mouse selected "%s", not the start of "%s"' % (selected, first_line)
    print('selected and copied "%s" while big1 was digested' % selected)

    def selection_now():
        """What the selection is now, seen through the comparison window, which the menu opens
        with the selection in its first field: that field's text, copied, or "" for none."""
        ps.s.set_clipboard("none")
        compare = ps.open_comparison()
        ps.s.x("xdotool", "windowactivate", "--sync", compare, "key", "ctrl+a", "ctrl+c")
        ps.s.caught_up(compare)  # the copy, if the field held text, is made
        now = ps.clipboard_text()
        ps.close_wm(compare)
        ps.s.wait_gone(COMPARISON_TITLE, 3)
        return "" if now == "none" else now
    # Each look takes about a second: up to a minute of them.
    started = time.monotonic()
    now = selected
    while time.monotonic() - started < 60:
        now = selection_now()
        if not now:
            break
        assert now == selected, 'the selection changed to "%s"' % now
    assert not now, "the selection was still there after a minute"
    # It went because a line was appended: the list now holds the first big file's line as well.
    lines = (ps.copy_results() or "").splitlines()
    second = re.sub(r"^[0-9A-F]{32}   ", "", lines[1]) if len(lines) > 1 else None
    assert second == big[0], "the selection went, but the list holds: %s" % "\n".join(lines)
    print("cancelled when the line for big1 was appended")


# A drop larger than one X request ------------------------------------------------------------

def test_drop_of_a_list_larger_than_one_x_request_gives_every_line(program_session, files):
    # A list above the X server's maximum request (16 MiB on Xvfb) comes in parts (INCR); a few
    # thousand long Chinese paths, each byte of them three in the list, make one with few lines.
    ps = program_session
    folder = files
    for level in range(11):
        folder = os.path.join(folder, "%02d" % level + "校验" * 42)  # 254 bytes a name
    os.makedirs(folder)
    distinct = []
    for name, content in (("甲.txt", "alpha"), ("乙.bin", ""), ("丙 丁.txt", "gamma\n")):
        distinct.append(os.path.join(folder, name))
        with open(distinct[-1], "w") as made:
            made.write(content)
    dropped = [distinct[i % len(distinct)] for i in range(2100)]
    size = sum(len("file://" + urllib.parse.quote(path) + "\r\n") for path in dropped)
    assert size > 16 << 20, "the list is %d bytes, not more than one request holds" % size
    listed = os.path.join(ps.work, "dropped.list")
    with open(listed, "w") as out:
        out.write("".join(path + "\n" for path in dropped))
    ps.drag(ps.main, *RESULTS_LIST, "--list", listed)
    lines = {path: result_line(path) for path in distinct}
    expected = [lines[path] for path in dropped]
    got = ps.results_once_ending(expected[-1], timeout=60)
    assert got == expected, "%d lines, not %d; the first: %r" % (len(got), len(expected), got[:2])
    print("%d lines from a list of %d bytes" % (len(got), size))
