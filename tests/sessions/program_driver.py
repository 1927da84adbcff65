"""The real program in a session of the harness (tests/harness/xsession.py), driven from outside
as a user drives it: what the real-session tests do with it, each in one place. The fixture in
conftest.py makes these; the tests only use them."""
import os
import re
import subprocess
import sys
import threading
import time

import pytest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "harness"))

from xsession import DEFAULT_SCREEN, Monitor, XSession, wait_until  # noqa: E402,F401

MAIN_TITLE = r"^Sumvane! 2\.0 Build 070208"
COMPARISON_TITLE = r"^MD5值比较 - Sumvane!$"
BOX_TITLE = r"^比较结果"
EXPECTED_TITLE = "Sumvane! 2.0 Build 070208 - Sumvane 开发组"
# The client areas the windows are designed with, at 96 dpi.
MAIN_SIZE = (585, 318)
COMPARISON_SIZE = (306, 140)

# Points in the main window, in its own (unscaled) pixels.
RESULTS_LIST = (300, 220)
TEXT_FIELD = (100, 130)
COMPUTE_BUTTON = (540, 130)
# In the comparison window.
FIRST_VALUE_FIELD = (150, 66)
COMPARE_BUTTON = (117, 118)

# Every gesture that waits for its effect (a right click and its menu, a menu item and the window
# it opens, a copy and the clipboard) is tried this often, and nothing retries around it: a right
# click that reaches the program before it has caught up with the input before it opens no menu,
# and keys sent while the menu takes the keyboard can miss it, now and then on a loaded machine.
# A menu that needs more than three tries is a fault the tests are there to catch.
GESTURE_TRIES = 3

# What x_probe reports for a _NET_WM_PING that got no answer within a second.
UNANSWERED_US = 1000000


class Desktop:
    """Where the program runs and at what scale.

    Where: a window manager `wm` on one screen (an Xvfb of `screen`), or on `monitors` (a list
    of Monitor: an Xorg whose outputs DUMMY0, DUMMY1, ... they are); or a Wayland `compositor`
    (harness COMPOSITORS) with one monitor of `screen`'s size, the program on its XWayland.
    The scale: `scale` a factor for every monitor, QT_SCALE_FACTOR for the program (on a screen
    that much larger, when neither a screen nor monitors are given) or, with scaled_by="xft",
    Xft.dpi in the X resources as desktops set it; or a tuple of factors, one per monitor, in
    QT_SCREEN_SCALE_FACTORS. `name` names a set-up of monitors and scale in the id."""

    def __init__(self, wm="openbox", scale=1, screen=None, monitors=None, scaled_by="qt",
                 compositor=None, name=None):
        self.wm = compositor or wm
        self.compositor = compositor
        self.scale = scale
        self.monitors = monitors
        self.scaled_by = scaled_by
        self.name = name
        large = scale != 1 and not monitors and not isinstance(scale, tuple)
        self.screen = screen or ("%dx%dx24" % (1024 * scale, 768 * scale) if large
                                 else DEFAULT_SCREEN)

    @property
    def id(self):
        # ctest names the test after it: smoke.Windows.kwin.2x.<behaviour>,
        # smoke.TwoMonitors.kwin.off-origin-1.5x.<behaviour>.
        if self.name:
            return "%s.%s" % (self.wm, self.name)
        return self.wm if self.scale == 1 else "%s.%gx" % (self.wm, self.scale)

    def factor_on(self, index):
        """The program's scale factor on monitor DUMMY<index>."""
        return self.scale[index] if isinstance(self.scale, tuple) else self.scale

    def program_environment(self):
        """What the program's environment says of the scale."""
        if isinstance(self.scale, tuple):
            return {"QT_SCREEN_SCALE_FACTORS": ";".join(
                "DUMMY%d=%g" % (index, factor) for index, factor in enumerate(self.scale))}
        if self.scale != 1 and self.scaled_by == "qt":
            return {"QT_SCALE_FACTOR": "%g" % self.scale}
        return {}

    def open_session(self, x_probe):
        """A session of the harness on this desktop, its X resources set."""
        session = XSession(wm=self.wm, screen=self.screen, x_probe=x_probe, monitors=self.monitors,
                           compositor=self.compositor,
                           scale=self.scale if self.compositor and self.scaled_by == "xft" else 1)
        if self.scaled_by == "xft":
            try:
                subprocess.run(["xrdb", "-merge"], input=b"Xft.dpi: %d\n" % round(96 * self.scale),
                               env=session.env, check=True, timeout=20)
            except BaseException:
                session.close()
                raise
        return session

    def __repr__(self):
        return "Desktop(%s)" % self.id


def desktops(*entries):
    """Parameters for session_desktop: each entry a window manager's name, or (name, scale)."""
    made = [Desktop(*entry) if isinstance(entry, tuple) else Desktop(entry) for entry in entries]
    return [pytest.param(desktop, id=desktop.id) for desktop in made]


def digest_of(path):
    """md5sum's digest of the file, in capitals as the program writes it."""
    out = subprocess.run(["md5sum", path], capture_output=True, text=True, check=True,
                         timeout=60).stdout
    return out[:32].upper()


def result_line(path):
    """The results list's line for the file at `path`, from md5sum of the bytes read there."""
    return "%s   %s" % (digest_of(path), path)


class PingRecorder:
    """x_probe sending a window a _NET_WM_PING every `interval_ms` from the start, its answers
    collected on a thread: each round trip in µs (UNANSWERED_US for a ping left unanswered)."""

    def __init__(self, session, window, interval_ms=20):
        self.proc = session.popen([session.x_probe, "ping", window, str(interval_ms)],
                                  stdout=subprocess.PIPE, text=True)
        self.round_trips = []
        self.stopped = None
        self.thread = threading.Thread(target=self._read, daemon=True)
        self.thread.start()

    def _read(self):
        for line in self.proc.stdout:
            found = re.match(r"ping (\d+)$", line.strip())
            if found:
                self.round_trips.append(int(found.group(1)))

    def stop(self):
        """Ends the pinging (at its first call); the round trips until then, their count and
        worst printed."""
        if self.stopped is None:
            self.proc.kill()
            self.proc.wait()
            self.thread.join(timeout=5)
            self.stopped = list(self.round_trips)
            print("%d pings, worst round trip %.1f ms" % (len(self.stopped),
                                                         max(self.stopped, default=0) / 1000))
        return list(self.stopped)


def every_ping_answered(round_trips):
    """Whether there were pings and each was answered within x_probe's second."""
    return bool(round_trips) and max(round_trips) < UNANSWERED_US


class Program:
    """One run of the program: its process and its log."""

    def __init__(self, proc, log_path):
        self.proc = proc
        self.pid = proc.pid
        self.log_path = log_path

    def running(self):
        return self.proc.poll() is None

    def log(self):
        with open(self.log_path, errors="replace") as log:
            return log.read()

    def wait_exit(self, seconds):
        """Its exit code once it has ended, within `seconds`; None if it still runs then (and
        then what each of its threads is waiting in goes to stderr, for the failure's reader)."""
        try:
            return self.proc.wait(timeout=seconds)
        except subprocess.TimeoutExpired:
            pass
        for task in sorted(os.listdir("/proc/%d/task" % self.pid)):
            try:
                with open("/proc/%d/task/%s/comm" % (self.pid, task)) as comm:
                    name = comm.read().strip()
                with open("/proc/%d/task/%s/stat" % (self.pid, task)) as stat:
                    # The state is the field after the name, which may hold spaces and brackets.
                    state = stat.read().rsplit(")", 1)[1].split()[0]
                with open("/proc/%d/task/%s/wchan" % (self.pid, task)) as wchan:
                    waiting = wchan.read().strip()
                sys.stderr.write("  thread %s: %s %s\n" % (name, state, waiting))
            except (OSError, IndexError):
                pass
        return None

    def end(self):
        if self.running():
            self.proc.kill()
            self.proc.wait()


class ProgramSession:
    """A session of the harness on a desktop, the program's runs in it, and the user's gestures
    at the program's windows. Points are the program's own pixels, scaled by the desktop."""

    def __init__(self, session, built, desktop):
        self.s = session
        self.built = built
        self.desktop = desktop
        self.work = session.work
        self.program = None
        self.main = None
        self.runs = 0

    # The program ------------------------------------------------------------------------------

    def start(self, env=None, wrapper=(), wait_for_window=True, args=(), cwd=None, stdout_path=None):
        """Starts the program (inside `wrapper`, a command such as strace, if given) with the
        session's environment updated by `env` (None values unset), its command-line arguments
        `args` (str or bytes), in the folder `cwd` if given; its log is program.log (standard
        output too, unless it goes to the file `stdout_path`). Sets program and, unless told not
        to wait, main, its main window."""
        environment = dict(self.s.env, **self.desktop.program_environment())
        for name, value in (env or {}).items():
            if value is None:
                environment.pop(name, None)
            else:
                environment[name] = value
        self.runs += 1
        log_path = self.s.log_path("program" if self.runs == 1 else "program-%d" % self.runs)
        with open(log_path, "wb") as log, open(stdout_path or os.devnull, "wb") as out:
            proc = self.s.popen([*wrapper, self.built.program, *args], env=environment,
                                stdout=out if stdout_path else log, stderr=log, cwd=cwd)
        self.program = Program(proc, log_path)
        self.main = None
        if wait_for_window:
            self.main = self.s.find_window(MAIN_TITLE, timeout=30)
            assert self.main, "the main window did not appear"
        return self.program

    def close(self):
        if self.program:
            self.program.end()
        self.s.close()

    # Started by others: a launcher or a file manager ----------------------------------------

    def new_folder(self, name):
        """A new folder of the session's, named as the kernel names it (as a working directory
        is)."""
        made = os.path.join(os.path.realpath(self.work), name)
        os.makedirs(made)
        return made

    def launcher_environment(self, data_dir=None):
        """The session's environment with the built program on PATH as `sumvane`, where a
        desktop entry's Exec line finds it, and `data_dir` first among XDG_DATA_DIRS, where
        launchers and file managers find the entries installed into it."""
        bin_folder = self.new_folder("bin")
        os.symlink(self.built.program, os.path.join(bin_folder, "sumvane"))
        env = dict(self.s.env, PATH=bin_folder + os.pathsep + self.s.env.get("PATH", ""))
        if data_dir:
            env["XDG_DATA_DIRS"] = os.pathsep.join(
                [data_dir, self.s.env.get("XDG_DATA_DIRS") or "/usr/local/share:/usr/share"])
        return env

    def program_processes(self):
        """The pids of this session's copies of the built program, whoever started them. A
        copy's read-ahead process, forked from it, runs the same program but is no copy."""
        program = os.path.realpath(self.built.program)
        mark = ("XSESSION_WORK=%s" % self.work).encode()
        parents = {}
        for entry in os.listdir("/proc"):
            try:
                if os.path.realpath("/proc/%s/exe" % entry) != program:
                    continue
                with open("/proc/%s/environ" % entry, "rb") as environ:
                    if mark not in environ.read().split(b"\0"):
                        continue
                with open("/proc/%s/stat" % entry) as stat:
                    # The parent's pid is the second field after the name, which is in brackets.
                    parents[int(entry)] = int(stat.read().rsplit(")", 1)[1].split()[1])
            except (OSError, IndexError, ValueError):
                pass
        return sorted(pid for pid, parent in parents.items() if parent not in parents)

    # Looking ----------------------------------------------------------------------------------

    @property
    def scale(self):
        """The program's scale factor where its main window is: the desktop's, or where that
        differs from monitor to monitor, the main window's width against its designed one."""
        if isinstance(self.desktop.scale, tuple):
            return self.s.geometry(self.main)[2] / MAIN_SIZE[0]
        return self.desktop.scale

    def point(self, x, y):
        scale = self.scale
        return round(x * scale), round(y * scale)

    def frame_offset_below(self, window, below):
        """The top-left of window `below`'s frame, less the bottom-left of window `window`'s."""
        x, y, _, height = self.s.frame(window)
        below_x, below_y, _, _ = self.s.frame(below)
        return below_x - x, below_y - (y + height)

    def viewable(self, window):
        info = subprocess.run(["xwininfo", "-id", window], env=self.s.env, capture_output=True,
                              text=True).stdout
        return "IsViewable" in info

    def xprop(self, window, *names):
        return self.s.x("xprop", "-id", window, *names, check=False)

    def title(self, window):
        """_NET_WM_NAME as xprop prints it."""
        found = re.search(r'= "(.*)"$', self.xprop(window, "_NET_WM_NAME"), re.M)
        return found.group(1) if found else ""

    def client_size(self, window):
        return "%dx%d" % self.s.geometry(window)[2:]

    def state(self, window):
        return self.xprop(window, "_NET_WM_STATE")

    def allows(self, window, action):
        """Whether the window manager allows window `window` the action (MINIMIZE, CLOSE, ...)."""
        return re.search(r"\b_NET_WM_ACTION_%s\b" % action,
                         self.xprop(window, "_NET_WM_ALLOWED_ACTIONS")) is not None

    def screen_size(self):
        info = self.s.x("xwininfo", "-root")
        return tuple(int(re.search(name + r":\s+(\d+)", info).group(1)) for name in ("Width", "Height"))

    def clipboard_text(self):
        """The clipboard's text as xclip reads it by default, without trailing line breaks; ""
        when empty."""
        return (self.s.clipboard_bytes(None) or b"").decode(errors="replace").rstrip("\n")

    def screenshot(self, name):
        """The whole screen into the artifacts folder; a missing screenshot fails nothing."""
        os.makedirs(self.built.artifacts, exist_ok=True)
        path = os.path.join(self.built.artifacts, name)
        self.s.screenshot(path)
        return path

    def record_pings(self, interval_ms=20):
        """A PingRecorder on the main window, from now on."""
        return PingRecorder(self.s, self.main, interval_ms)

    # Acting -----------------------------------------------------------------------------------

    def click(self, window, x, y, button=1):
        self.s.click(window, *self.point(x, y), button=button)

    def type(self, text):
        self.s.x("xdotool", "type", "--delay", "20", text)

    def keys(self, *keys):
        self.s.x("xdotool", "key", *keys)

    def answer(self, window):
        """Return on window `window`, after giving it the focus (a message box's button)."""
        self.s.x("xdotool", "windowactivate", "--sync", window, "key", "Return")

    def drag(self, target, x, y, *paths):
        verdict = self.s.drag(self.built.drag_source, target, *self.point(x, y), list(paths))
        assert verdict == "drop accepted", "the drop was not accepted: " + verdict

    def choose_from_context_menu(self, window, x, y, downs, done, timeout=3.0, before_menu=None,
                                 before_choice=None, after_miss=None):
        """Right-clicks at (x, y) of `window`, chooses the menu's item `downs` places down, and
        waits up to `timeout` s for `done()`; the whole gesture is tried GESTURE_TRIES times.
        `before_menu()` is called before each right click, `before_choice()` between moving to the
        item and choosing it, `after_miss()` when a choice was made but `done()` did not come.
        Returns done()'s last value."""
        for _ in range(GESTURE_TRIES):
            if before_menu:
                before_menu()
            self.s.caught_up(window, timeout=2)
            self.click(window, x, y, button=3)
            if not self.s.menu(timeout=3):
                continue
            self.keys(*["Down"] * downs)
            if before_choice:
                before_choice()
            self.keys("Return")
            result = wait_until(done, timeout, interval=0.05)
            if result:
                return result
            if after_miss:
                after_miss()
        return None

    def open_comparison(self):
        """The context menu's first item: the comparison window's id."""
        compare = self.choose_from_context_menu(
            self.main, *RESULTS_LIST, 1, lambda: self.s.find_window(COMPARISON_TITLE, timeout=0))
        assert compare, "the comparison window did not appear"
        return compare

    def open_comparison_box(self):
        """The comparison window's compare button opens a box: (comparison window, box)."""
        compare = self.open_comparison()
        self.click(compare, *COMPARE_BUTTON)
        box = self.s.find_window(BOX_TITLE)
        assert box, "no comparison result box"
        return compare, box

    def select_all_results(self):
        self.click(self.main, *RESULTS_LIST)
        self.keys("ctrl+a")

    def copy_all_results(self, expected, timeout=15):
        """Once the results list holds `expected` (waited for up to `timeout` s, read as
        results_once_ending reads it), selects the whole list and copies it through the context
        menu (its second item); fails unless that copy is `expected`. Also the way to wait for
        lines in the list."""
        wait_until(lambda: self.list_text() == expected, timeout, interval=0.2)
        copied = self.copy_results()
        assert copied == expected, "copied text was: %r (the list: %r)" % (copied, self.list_text())

    def copy_results(self):
        """The whole results list, selected and copied as copy_all_results does, whatever it
        holds; None when no copy came through: a line that comes in between cancels the
        selection, and with no line yet the keys reach the menu's comparison item instead (that
        window is closed again)."""
        sentinel = "not copied %f" % time.time()
        self.s.set_clipboard(sentinel)

        def close_comparison():
            compare = self.s.find_window(COMPARISON_TITLE, timeout=0)
            if compare:
                self.close_wm(compare)
                assert self.s.wait_gone(COMPARISON_TITLE), "the comparison window did not close"

        def copied():
            text = self.clipboard_text()
            return text if text not in ("", sentinel) else None
        return self.choose_from_context_menu(self.main, *RESULTS_LIST, 2, copied, timeout=2,
                                             before_menu=self.select_all_results,
                                             after_miss=close_comparison)

    def selected_text(self):
        """The X primary selection's text without trailing line breaks, "" when there is none:
        once select_all_results has selected the results list, the list's text, read without the
        program's copy command."""
        result = subprocess.run(["xclip", "-o", "-selection", "primary"], env=self.s.env,
                                capture_output=True, timeout=30)
        return result.stdout.decode(errors="replace").rstrip("\n") if result.returncode == 0 else ""

    def list_text(self):
        """The results list's text, selected whole and read from the X primary selection: what
        the list shows, without the program's copy command."""
        self.select_all_results()
        return self.selected_text()

    def results_once_ending(self, last_line, timeout=60):
        """The results list's lines as one copy through the context menu gives them, taken once
        the list's last line is `last_line` (waited for up to `timeout` s, read by list_text);
        [] when no copy came through. Only a copy that did not happen is tried again, never one
        whose lines are not the expected: copying until the line shows would hide a copy that
        misses it."""
        wait_until(lambda: self.list_text().split("\n")[-1] == last_line, timeout, interval=0.2)
        text = self.copy_results()
        return text.split("\n") if text is not None else []

    def compute_text(self, text):
        """Types `text` into the text field and presses the compute button."""
        self.click(self.main, *TEXT_FIELD)
        self.type(text)
        self.click(self.main, *COMPUTE_BUTTON)

    # Closing ----------------------------------------------------------------------------------

    def hides_within(self, seconds, window):
        """Whether, within `seconds`, the program has ended or window `window` is no longer
        shown."""
        return wait_until(lambda: not self.program.running() or not self.viewable(window),
                          seconds, interval=0.02)

    def close_window(self, window):
        """Closes `window` as its close button does (the window manager sends WM_DELETE_WINDOW)
        and returns once it is no longer shown or the program has ended. On a loaded machine,
        now and then, the window manager does not take the synthetic alt+F4 as its close
        binding and the keys reach the focused program as ordinary key presses: if the window is
        still shown 2 s after them, it is closed through the window manager's close request
        instead (as a task bar does), and that is said."""
        self.s.x("xdotool", "windowactivate", "--sync", window, "key", "--clearmodifiers", "alt+F4",
                 check=False)
        if self.hides_within(2, window):
            return
        focus = self.s.x("xdotool", "getwindowfocus", check=False).strip()
        active = self.s.x("xprop", "-root", "_NET_ACTIVE_WINDOW", check=False).split("# ")[-1].strip()
        sys.stderr.write("window %s still shown 2 s after alt+F4 (focus: %s, %s); closing it "
                         "through the window manager\n" % (window, focus, active))
        self.s.x("wmctrl", "-i", "-c", window, check=False)
        assert self.hides_within(2, window), "window %s did not close" % window

    def move_frame(self, window, x, y, shown):
        """Moves window `window`'s frame (or client area, by its gravity) to (x, y), as a user
        dragging its title bar would, and waits for the frames of the windows `shown` to settle."""
        self.s.x("wmctrl", "-i", "-r", window, "-e", "0,%d,%d,-1,-1" % (x, y))
        self.s.settle(self.main, shown)

    def close_wm(self, window):
        """The window manager's close request, as a task bar sends it."""
        self.s.x("wmctrl", "-i", "-c", window)

    def expect_exit(self, seconds, when):
        code = self.program.wait_exit(seconds)
        assert code == 0, "exit code %s %s" % ("timeout" if code is None else code, when)

    def close_and_expect_exit(self, window, seconds, when):
        """Closes `window` as its close button does; the program must then end with exit code 0
        within `seconds` of the window's going."""
        self.close_window(window)
        self.expect_exit(seconds, when)

    def close_and_time_exit(self):
        """Closes the main window: (exit code or None, ms from the window's going to the end)."""
        self.close_window(self.main)
        start = time.monotonic()
        code = self.program.wait_exit(2)
        return code, (time.monotonic() - start) * 1000

    def answer_box_and_close_all(self, compare, box):
        """Answers the open comparison box, closes the comparison window, then the main window,
        which ends the program with exit code 0."""
        self.answer(box)
        assert self.s.wait_gone(BOX_TITLE), "the comparison box did not close"
        self.close_window(compare)
        assert self.s.wait_gone(COMPARISON_TITLE), "the comparison window did not close"
        self.close_and_expect_exit(self.main, 5, "after closing both windows")
