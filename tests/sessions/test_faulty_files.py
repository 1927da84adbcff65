"""Files on a failing file system, dropped onto the real program among ordinary files (the
program_session of conftest.py: openbox, real XDND drops). The file system is the tests' own
FUSE program (tests/tools/FaultyFs.cpp), mounted for the program's process alone: md5sum, run
from here, reads the same files without faults, so every result line is checked against md5sum
of the bytes served. A file whose fault must fail gets no line; every other file gets its right
line, in drop order; the window answers every _NET_WM_PING meanwhile. Files of a folder of the
test's own are served through the mount too, so that the test can change one (through the mount,
as another program would) while the program's read of it waits; and what the program must never
open (a FIFO with a writer waiting, a file whose open hangs) can stand behind the file it reads.

It needs /dev/fuse, root (to mount) and faulty_fs (built where libfuse3 is); where one is
missing, the tests are skipped (pytest's skip, which ctest counts as skipped too)."""
import os
import subprocess
import time

import pytest

from program_driver import RESULTS_LIST, every_ping_answered, result_line, wait_until

# The faulty files: (name, bytes held, size reported or "-", fault, its argument, gets a line).
# What each fault does is said in tests/tools/FaultyFs.cpp.
FAULTY = [
    ("eio-part-way", 3000000, "-", "eio-after", 2000000, False),
    ("eio-every-read", 3000000, "-", "eio-always", "", False),
    ("eio-once", 3000000, "-", "eio-once", "", False),
    ("size-larger-than-data", 3000000, 10000000, "none", "", True),
    ("size-3-tb-data-3-mb", 3000000, 3000000000000, "none", "", True),
    ("size-0-data-5-mb", 5000000, 0, "none", "", True),
    ("short-reads-4097", 3000000, "-", "short", 4097, True),
    ("eintr-50-times", 3000000, "-", "eintr", 50, True),
    ("eagain-once", 3000000, "-", "eagain", 1, True),
    ("eintr-for-ever", 3000000, "-", "eintr-always", "", False),
    ("open-fails-eacces", 1000, "-", "open-error", "EACCES", False),
    ("open-fails-eio", 1000, "-", "open-error", "EIO", False),
]
# Files whose first read hangs, on a mount that gives up a request when it is interrupted; only
# the tests that drop them meet them.
HANG_SECONDS = 15
HANGING = [
    ("hangs-15-s", 3000000, "-", "hang", HANG_SECONDS, True),
    ("hangs-10-min", 3000000, "-", "hang", 600, True),
]
# Files of the test's folder, served through with a fault: the first read of each of the
# program's processes waits so long, and a test changes the file meanwhile; or every open hangs.
READ_WAITS_SECONDS = 2
BACKED = [
    ("read-waits", "backing", "-", "hang", READ_WAITS_SECONDS, True),
    ("open-hangs-10-min", "backing", "-", "hang-open", 600, True),
]
BACKED_BYTES = 3000000
ABC_LINE = "900150983CD24FB0D6963F7D28E17F72   abc"


@pytest.fixture
def faulty_fs(built_programs):
    """The faulty file system's program, where it can be mounted; else the test is skipped."""
    missing = []
    if not os.path.exists("/dev/fuse"):
        missing.append("no /dev/fuse")
    if os.geteuid() != 0:
        missing.append("not root (mounting needs it)")
    if not os.access(built_programs.faulty_fs, os.X_OK):
        missing.append("no faulty_fs at %s (libfuse3-dev missing at build time?)" %
                       built_programs.faulty_fs)
    if missing:
        pytest.skip("faulty file system: " + "; ".join(missing))
    return built_programs.faulty_fs


class FaultyMount:
    """FAULTY and HANGING served to the program's process alone, and ordinary files beside."""

    def __init__(self, program_session, faulty_fs):
        self.ps = program_session
        self.files = os.path.join(program_session.work, "files")
        self.mount = os.path.join(program_session.work, "mnt")
        self.backing = os.path.join(program_session.work, "backing")
        for folder in (self.files, self.mount, self.backing):
            os.makedirs(folder)
        self.ordinary_count = 0
        listing = os.path.join(program_session.work, "faulty.list")
        with open(listing, "w") as out:
            for name, held, size, fault, argument, _ in FAULTY + HANGING + BACKED:
                out.write("%s %s %s %s %s\n" % (name, held, size, fault, argument))
        for case in BACKED:
            with open(os.path.join(self.backing, case[0]), "wb") as out:
                out.write(os.urandom(BACKED_BYTES))
        self.log = program_session.s.log_path("faulty_fs")
        program_session.s.daemon("faulty_fs", [
            faulty_fs, "--pid", str(program_session.program.pid), "--files", listing,
            "--backing", self.backing, self.mount, "-f", "-o", "fsname=faulty_fs"])
        first = self.faulty(FAULTY[0][0])
        assert wait_until(lambda: os.path.exists(first), 10), \
            "the faulty file system was not mounted"

    def faulty(self, name):
        return os.path.join(self.mount, name)

    def ordinary(self):
        """A new ordinary file, each with content of its own."""
        self.ordinary_count += 1
        path = os.path.join(self.files, "ordinary-%d.txt" % self.ordinary_count)
        with open(path, "wb") as out:
            out.write(b"ordinary file %d\n" % self.ordinary_count * self.ordinary_count)
        return path

    def said(self, pattern, timeout):
        """Waits for a line of the file system's log that matches `pattern`."""
        return self.ps.s.wait_line(self.log, pattern, timeout)

    def unmount(self):
        # The program first: a request of its that still hangs then ends.
        self.ps.program.end()
        subprocess.run(["umount", "-l", self.mount], capture_output=True)


@pytest.fixture
def faulty_mount(faulty_fs, main_window_pings, program_session):
    """The mount, once the program runs and its window is being pinged."""
    mount = FaultyMount(program_session, faulty_fs)
    yield mount
    mount.unmount()


def closed_and_exited_0_within_a_second(ps, main_window_pings):
    """Closes the main window and checks the exit; every ping answered until then."""
    round_trips = main_window_pings.stop()  # before the window goes, which a ping would then miss
    assert every_ping_answered(round_trips), "the window missed a ping"
    # Through the window manager, as its close button does.
    ps.close_wm(ps.main)
    start = time.monotonic()
    code = ps.program.wait_exit(10)
    elapsed = time.monotonic() - start
    print("exit code %s, %.0f ms after the close" % (
        "(still running after 10 s)" if code is None else code, elapsed * 1000))
    assert code == 0
    assert elapsed < 1.0, "the exit took %.2f s" % elapsed


def test_faulty_files_among_ordinary_ones_get_their_right_lines_in_drop_order_or_none(
        faulty_mount, program_session, main_window_pings):
    f, ps = faulty_mount, program_session
    # First the faulty files that get lines, each between two ordinary files: every file in
    # front gets a line, so any two of them swapped change the lines. Then the faults that must
    # fail, each followed by an ordinary file that still gets its line.
    with_lines = [case for case in FAULTY if case[5]]
    without_lines = [case for case in FAULTY if not case[5]]
    dropped = [f.ordinary()]
    for case in with_lines + without_lines:
        dropped += [f.faulty(case[0]), f.ordinary()]
    ps.drag(ps.main, *RESULTS_LIST, *dropped)
    gets_line = {f.faulty(case[0]): case[5] for case in FAULTY}
    expected = [result_line(path) for path in dropped if gets_line.get(path, True)]
    lines = ps.results_once_ending(expected[-1])
    round_trips = main_window_pings.stop()
    assert lines == expected
    assert every_ping_answered(round_trips), "the window missed a ping"
    # The file system honours O_NONBLOCK; the program reads with the flag cleared.
    assert not f.said(r"^nonblocking ", 0), "the program read on a non-blocking descriptor"


def test_window_answers_and_takes_a_text_and_a_drop_while_a_read_hangs(
        faulty_mount, program_session, main_window_pings):
    f, ps = faulty_mount, program_session
    before, after, later = f.ordinary(), f.ordinary(), f.ordinary()
    hangs = f.faulty("hangs-15-s")
    ps.drag(ps.main, *RESULTS_LIST, before, hangs, after)
    assert f.said(r"^hang hangs-15-s$", 30), "the read did not hang"
    started = time.monotonic()
    # Meanwhile: a text's digest, and a second drop, which joins the end of the queue.
    ps.compute_text("abc")
    ps.drag(ps.main, *RESULTS_LIST, later, f.faulty("eio-once"))
    during = ps.results_once_ending(ABC_LINE, timeout=HANG_SECONDS)
    assert time.monotonic() - started < HANG_SECONDS, "the text's line came only after the hang"
    assert during == [result_line(before), ABC_LINE]
    lines = ps.results_once_ending(result_line(later))
    round_trips = main_window_pings.stop()
    assert lines == [result_line(before), ABC_LINE, result_line(hangs), result_line(after),
                     result_line(later)]
    assert every_ping_answered(round_trips), "the window missed a ping"


def test_closing_the_window_during_a_hung_read_exits_0_within_a_second(
        faulty_mount, program_session, main_window_pings):
    f, ps = faulty_mount, program_session
    ps.drag(ps.main, *RESULTS_LIST, f.ordinary(), f.faulty("hangs-10-min"))
    assert f.said(r"^hang hangs-10-min$", 30), "the read did not hang"
    closed_and_exited_0_within_a_second(ps, main_window_pings)
    # The kernel ended the hung request when the process went, and the file system gave it up.
    assert f.said(r"^interrupted hangs-10-min$", 5)


def truncate(mount, path):
    os.truncate(path, BACKED_BYTES // 3)


def grow(mount, path):
    with open(path, "r+b") as out:
        out.seek(0, os.SEEK_END)
        out.write(b"appended while read")


def replace(mount, path):
    """Another file renamed over it, as an editor or a download saves."""
    with open(os.path.join(mount.backing, "replacement"), "wb") as out:
        out.write(b"the new content")
    os.rename(mount.faulty("replacement"), path)


def delete(mount, path):
    os.remove(path)


# What another program does to the file, through the mount, while the program's read of it
# waits; and whether the file keeps the line of what it held when opened.
CHANGES = {
    "truncated": (truncate, False),
    "grown": (grow, False),
    "replaced": (replace, True),
    "deleted": (delete, True),
}


@pytest.mark.parametrize("change", sorted(CHANGES))
def test_file_changed_while_read_gets_no_line_but_one_replaced_or_deleted_keeps_its_own(
        change, faulty_mount, program_session, main_window_pings):
    f, ps = faulty_mount, program_session
    act, keeps_line = CHANGES[change]
    before, after = f.ordinary(), f.ordinary()
    changing = f.faulty("read-waits")
    as_opened = result_line(changing)
    ps.drag(ps.main, *RESULTS_LIST, before, changing, after)
    assert f.said(r"^hang read-waits$", 30), "the program's read did not wait"
    act(f, changing)
    lines = ps.results_once_ending(result_line(after))
    round_trips = main_window_pings.stop()
    assert lines == [result_line(before)] + ([as_opened] if keeps_line else []) + [
        result_line(after)]
    assert every_ping_answered(round_trips), "the window missed a ping"


def test_fifo_behind_the_file_being_read_stays_unopened(
        faulty_mount, program_session, main_window_pings):
    f, ps = faulty_mount, program_session
    fifo = os.path.join(f.files, "fifo")
    os.mkfifo(fifo)
    # Its writer waits in its open until a reader opens the FIFO.
    writer = subprocess.Popen(["sh", "-c", "echo written > " + fifo])
    try:
        front, after = f.faulty("read-waits"), f.ordinary()
        ps.drag(ps.main, *RESULTS_LIST, front, fifo, after)
        lines = ps.results_once_ending(result_line(after))
        round_trips = main_window_pings.stop()
        assert lines == [result_line(front), result_line(after)]
        assert writer.poll() is None, "the FIFO was opened: its writer went on"
        assert every_ping_answered(round_trips), "the window missed a ping"
    finally:
        writer.kill()
        writer.wait()


def children_of(pid):
    """The processes whose parent is `pid`."""
    found = []
    for entry in os.listdir("/proc"):
        try:
            with open("/proc/%s/status" % entry) as status:
                if any(line == "PPid:\t%d\n" % pid for line in status):
                    found.append(int(entry))
        except (OSError, ValueError):
            pass
    return found


def alive(pid):
    """Whether process `pid` runs (a zombie has ended: only its parent has not looked yet)."""
    try:
        with open("/proc/%d/stat" % pid) as stat:
            return stat.read().rsplit(")", 1)[1].split()[0] != "Z"
    except OSError:
        return False


def test_open_that_hangs_behind_the_front_delays_neither_its_line_nor_the_exit(
        faulty_mount, program_session, main_window_pings):
    f, ps = faulty_mount, program_session
    front, hangs, after = f.faulty("read-waits"), f.faulty("open-hangs-10-min"), f.ordinary()
    started = time.monotonic()
    ps.drag(ps.main, *RESULTS_LIST, front, hangs, after)
    lines = ps.results_once_ending(result_line(front), timeout=30)
    assert lines == [result_line(front)]
    assert time.monotonic() - started < READ_WAITS_SECONDS + 5, "the front's line came late"
    # The program's own open of the file now hangs too.
    assert f.said(r"^hang open-hangs-10-min$", 30), "the program's open did not hang"
    children = children_of(ps.program.pid)
    closed_and_exited_0_within_a_second(ps, main_window_pings)
    assert wait_until(lambda: not any(alive(c) for c in children), 1), \
        "a process the program started outlived it"
