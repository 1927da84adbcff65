"""Files on a failing file system, dropped onto the real program among ordinary files, in Xvfb
under openbox, with real XDND drops from tests' drag_source. The file system is the tests' own
FUSE program (tests/tools/FaultyFs.cpp), mounted for the program's process alone: md5sum, run
from here, reads the same files without faults, so every result line is checked against md5sum
of the bytes served. A file whose fault must fail gets no line; every other file gets its right
line, in drop order; the window answers every _NET_WM_PING meanwhile.

It needs /dev/fuse, root (to mount) and faulty_fs (built where libfuse3 is); where one is
missing, the run ends with exit code 77, which ctest counts as skipped (a test alone in its run;
among others it is skipped as pytest skips).

The programs come from the environment (ctest sets it), else from build/ of this tree:
SUMVANE_PROGRAM, SUMVANE_DRAG_SOURCE, SUMVANE_FAULTY_FS, SUMVANE_X_PROBE."""
import os
import re
import subprocess
import sys
import threading
import time

import pytest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "harness"))

from xsession import XSession, wait_until  # noqa: E402

BUILD = os.path.join(HERE, "..", "..", "build")
MAIN = r"^Sumvane! 2\.0 Build 070208"
COMPARE = r"^MD5值比较 - Sumvane!$"
MEMO = (300, 220)  # a point in the results list, which takes drops and has the context menu
UNANSWERED_US = 1000000  # what x_probe reports for a ping that got no answer within a second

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


def program_path(variable, relative):
    return os.environ.get(variable) or os.path.join(BUILD, relative)


def missing_requirements():
    missing = []
    if not os.path.exists("/dev/fuse"):
        missing.append("no /dev/fuse")
    if os.geteuid() != 0:
        missing.append("not root (mounting needs it)")
    faulty_fs = program_path("SUMVANE_FAULTY_FS", "tests/faulty_fs")
    if not os.access(faulty_fs, os.X_OK):
        missing.append("no faulty_fs at %s (libfuse3-dev missing at build time?)" % faulty_fs)
    return missing


class Pings:
    """x_probe ping every 20 ms from the start: each answer's round trip, in µs."""

    def __init__(self, session, window):
        self.proc = session.popen([session.x_probe, "ping", window, "20"], stdout=subprocess.PIPE,
                                  text=True)
        self.round_trips = []
        self.thread = threading.Thread(target=self._read, daemon=True)
        self.thread.start()

    def _read(self):
        for line in self.proc.stdout:
            found = re.match(r"ping (\d+)$", line.strip())
            if found:
                self.round_trips.append(int(found.group(1)))

    def stop(self):
        self.proc.kill()
        self.proc.wait()
        self.thread.join(timeout=5)
        return list(self.round_trips)


class FaultySession:
    """The real program in a session, with the faulty file system mounted for it alone."""

    def __init__(self, faulty):
        self.s = XSession(wm="openbox", prefix="sumvane-faulty-",
                          x_probe=program_path("SUMVANE_X_PROBE", "tests/x_probe"),
                          # A sanitized build's helpers would report the toolkit's leaks.
                          environment={"ASAN_OPTIONS": ":".join(filter(None, [
                              os.environ.get("ASAN_OPTIONS"), "detect_leaks=0"]))})
        self.drag_source = program_path("SUMVANE_DRAG_SOURCE", "tests/drag_source")
        self.files = os.path.join(self.s.work, "files")
        self.mount = os.path.join(self.s.work, "mnt")
        os.makedirs(self.files)
        os.makedirs(self.mount)
        self.ordinary_count = 0
        self.app = self.pings = None
        try:
            self._start(faulty)
        except BaseException:
            self.s.show_logs()
            self.close()
            raise

    def _start(self, faulty):
        with open(self.s.log_path("program"), "ab") as log:
            self.app = self.s.popen([program_path("SUMVANE_PROGRAM", "ui/sumvane")], stdout=log,
                                    stderr=subprocess.STDOUT)
        self.window = self.s.find_window(MAIN, timeout=30)
        assert self.window, "the main window did not appear"
        self.pings = Pings(self.s, self.window)
        listing = os.path.join(self.s.work, "faulty.list")
        with open(listing, "w") as out:
            for name, held, size, fault, argument, _ in faulty:
                out.write("%s %d %s %s %s\n" % (name, held, size, fault, argument))
        self.daemon_log = self.s.log_path("faulty_fs")
        self.s.daemon("faulty_fs", [
            program_path("SUMVANE_FAULTY_FS", "tests/faulty_fs"), "--pid", str(self.app.pid),
            "--files", listing, self.mount, "-f", "-o", "fsname=faulty_fs"])
        first = os.path.join(self.mount, faulty[0][0])
        assert wait_until(lambda: os.path.exists(first), 10), "the faulty file system was not mounted"

    def faulty(self, name):
        return os.path.join(self.mount, name)

    def ordinary(self):
        """A new ordinary file, each with content of its own."""
        self.ordinary_count += 1
        path = os.path.join(self.files, "ordinary-%d.txt" % self.ordinary_count)
        with open(path, "wb") as out:
            out.write(b"ordinary file %d\n" % self.ordinary_count * self.ordinary_count)
        return path

    def drop(self, paths):
        verdict = self.s.drag(self.drag_source, self.window, MEMO[0], MEMO[1], paths)
        assert verdict == "drop accepted", verdict

    def said(self, pattern, timeout):
        """Waits for a line of the file system's log that matches `pattern`."""
        def found():
            with open(self.daemon_log, errors="replace") as log:
                return re.search(pattern, log.read(), re.M)
        return wait_until(found, timeout, interval=0.02)

    def results(self):
        """The whole results list, as copied through select-all and the context menu's copy;
        None when the copy did not come through (a line came in between, which cancels the
        selection)."""
        sentinel = "not copied %f" % time.time()
        self.s.set_clipboard(sentinel)
        self.s.click(self.window, *MEMO)
        self.s.key("ctrl+a")
        self.s.click(self.window, *MEMO, button=3)
        if not self.s.menu(timeout=3):
            self.s.key("Escape")
            return None
        self.s.key("Down", "Down", "Return")
        copied = wait_until(lambda: (self.s.clipboard() or sentinel) != sentinel and
                            self.s.clipboard(), 2, interval=0.05)
        compare = self.s.find_window(COMPARE, timeout=0)
        if compare:
            # Nothing was selected (no line yet), so the keys reached the menu's compare item.
            self.s.x("wmctrl", "-i", "-c", compare)
            assert self.s.wait_gone(COMPARE), "the comparison window did not close"
            return None
        return copied or None

    def results_once_ending(self, last_line, timeout=60):
        """The results list's lines, once its last line is `last_line`."""
        lines = []

        def ends_so():
            text = self.results()
            if text is not None:
                lines[:] = text.rstrip("\n").split("\n")
            return lines and lines[-1] == last_line
        wait_until(ends_so, timeout, interval=0.2)
        return lines

    def close(self):
        if self.app and self.app.poll() is None:
            self.app.kill()
            self.app.wait()
        if self.pings:
            self.pings.stop()
        subprocess.run(["umount", "-l", self.mount], capture_output=True)
        self.s.close()


def md5sum_line(path):
    """The result line for `path`, from md5sum reading the bytes as they are served."""
    digest = subprocess.run(["md5sum", path], capture_output=True, text=True, check=True,
                            timeout=60).stdout.split()[0]
    return "%s   %s" % (digest.upper(), path)


@pytest.fixture
def faulty_session(request):
    """A FaultySession serving FAULTY and HANGING."""
    missing = missing_requirements()
    if missing:
        reason = "faulty file system: " + "; ".join(missing)
        sys.stderr.write("SKIPPED: %s\n" % reason)
        if request.session.testscollected == 1:
            pytest.exit(reason, returncode=77)
        pytest.skip(reason)
    session = FaultySession(FAULTY + HANGING)
    try:
        yield session
    finally:
        session.s.show_logs()  # shown only for a test that failed
        session.close()


def report_pings(round_trips):
    print("%d pings, worst round trip %.1f ms" % (len(round_trips), max(round_trips) / 1000))


def expected_lines(paths, gets_line):
    return [md5sum_line(path) for path in paths if gets_line(path)]


def test_faulty_files_among_ordinary_ones_get_their_right_lines_in_drop_order_or_none(
        faulty_session):
    f = faulty_session
    dropped = [f.ordinary()]
    for case in FAULTY:
        dropped += [f.faulty(case[0]), f.ordinary()]
    f.drop(dropped)
    gets_line = {f.faulty(case[0]): case[5] for case in FAULTY}
    expected = expected_lines(dropped, lambda path: gets_line.get(path, True))
    lines = f.results_once_ending(expected[-1])
    round_trips = f.pings.stop()
    report_pings(round_trips)
    assert lines == expected
    assert round_trips and max(round_trips) < UNANSWERED_US, "the window missed a ping"
    # The file system honours O_NONBLOCK; the program reads with the flag cleared.
    assert not f.said(r"^nonblocking ", 0), "the program read on a non-blocking descriptor"


def test_window_answers_and_takes_a_text_and_a_drop_while_a_read_hangs(faulty_session):
    f = faulty_session
    before, after, later = f.ordinary(), f.ordinary(), f.ordinary()
    hangs = f.faulty("hangs-15-s")
    f.drop([before, hangs, after])
    assert f.said(r"^hang hangs-15-s$", 30), "the read did not hang"
    started = time.monotonic()
    # Meanwhile: a text's digest, and a second drop, which joins the end of the queue.
    f.s.click(f.window, 100, 130)
    f.s.type("abc")
    f.s.click(f.window, 540, 130)
    text_line = "900150983CD24FB0D6963F7D28E17F72   abc"
    f.drop([later, f.faulty("eio-once")])
    during = f.results_once_ending(text_line, timeout=HANG_SECONDS)
    assert time.monotonic() - started < HANG_SECONDS, "the text's line came only after the hang"
    assert during == [md5sum_line(before), text_line]
    lines = f.results_once_ending(md5sum_line(later))
    round_trips = f.pings.stop()
    report_pings(round_trips)
    assert lines == [md5sum_line(before), text_line, md5sum_line(hangs), md5sum_line(after),
                     md5sum_line(later)]
    assert round_trips and max(round_trips) < UNANSWERED_US, "the window missed a ping"


def test_closing_the_window_during_a_hung_read_exits_0_within_a_second(faulty_session):
    f = faulty_session
    f.drop([f.ordinary(), f.faulty("hangs-10-min")])
    assert f.said(r"^hang hangs-10-min$", 30), "the read did not hang"
    round_trips = f.pings.stop()  # before the window goes, which a ping would then miss
    report_pings(round_trips)
    assert round_trips and max(round_trips) < UNANSWERED_US, "the window missed a ping"
    # Through the window manager, as its close button does.
    f.s.x("wmctrl", "-i", "-c", f.window)
    start = time.monotonic()
    try:
        code = f.app.wait(timeout=10)
    except subprocess.TimeoutExpired:
        code = "still running after 10 s"
    elapsed = time.monotonic() - start
    print("exit code %s, %.0f ms after the close" % (code, elapsed * 1000))
    assert code == 0
    assert elapsed < 1.0, "the exit took %.2f s" % elapsed
    # The kernel ended the hung request when the process went, and the file system gave it up.
    assert f.said(r"^interrupted hangs-10-min$", 5)
