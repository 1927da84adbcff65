"""The real program as a user meets it, and what a user does to it: drops from another client,
typing and pasting, the compute button, the context menu, the comparison window and its boxes,
moving windows, and closing. Every step is written to the action log."""
import os
import re
import subprocess
import time

from session import SCREEN

MAIN = r"^Sumvane! 2\.0 Build 070208"
COMPARE = r"^MD5值比较 - Sumvane!$"
BOX = r"^比较结果："
SOURCE = r"^drag source$"

# Points in the main window's client area, and in the comparison window's.
MEMO = (300, 220)
FILE_GROUP = (160, 38)       # the label in the file group: the window takes the drop there too
TEXT_FIELD = (100, 130)
COMPUTE = (540, 130)
FIRST_VALUE, SECOND_VALUE = (170, 34), (170, 66)
CASE_BOX, COMPARE_BUTTON, CLOSE_BUTTON = (72, 88), (117, 118), (205, 118)


class Failure(Exception):
    pass


class Program:
    """The program under strace, as the child of strace; its window and its ping probe."""

    def __init__(self, session, build, log, besides):
        self.session = session
        self.strace_out = os.path.join(session.work, "strace.out")
        self.log_path = os.path.join(session.work, "program.log")
        env = dict(session.env, LC_ALL=session.program_locale)
        # A small quarantine, so that the resident size follows what the program holds.
        env["ASAN_OPTIONS"] = "abort_on_error=1:detect_leaks=0:quarantine_size_mb=16"
        env["UBSAN_OPTIONS"] = "print_stacktrace=1:halt_on_error=1"
        with open(self.log_path, "wb") as log_file:
            self.proc = subprocess.Popen(
                ["strace", "-f", "-qq", "--seccomp-bpf", "-e", "trace=open,openat,openat2,creat",
                 "-o", self.strace_out, build + "/ui/sumvane"], env=env, stdout=log_file,
                stderr=subprocess.STDOUT)
        session.procs.append(self.proc)
        self.window = session.find_window(MAIN, timeout=60, besides=besides)
        if not self.window:
            raise Failure("the main window did not appear")
        self.pid = self._pid_of(self.window)
        log("program pid %d, window %s" % (self.pid, self.window))

    def _pid_of(self, window):
        """The process that owns the window, which must be the one strace runs."""
        found = re.search(r"= (\d+)", self.session.x("xprop", "-id", window, "_NET_WM_PID"))
        pid = int(found.group(1)) if found else 0
        try:
            parent = int(open("/proc/%d/stat" % pid).read().rsplit(")", 1)[1].split()[1])
        except (OSError, ValueError, IndexError):
            parent = None
        if parent != self.proc.pid:
            raise Failure("window %s belongs to process %d, not to the program under strace (%d)" % (
                window, pid, self.proc.pid))
        return pid

    def alive(self):
        return self.proc.poll() is None

    def cpu_ticks(self):
        fields = open("/proc/%d/stat" % self.pid).read().rsplit(")", 1)[1].split()
        return int(fields[11]) + int(fields[12])

    def busy(self, seconds=0.3):
        """Whether the program used a tenth of a core or more over `seconds`."""
        before = self.cpu_ticks()
        time.sleep(seconds)
        return self.cpu_ticks() - before >= max(2, seconds * os.sysconf("SC_CLK_TCK") / 10)

    def rss_kib(self):
        for line in open("/proc/%d/status" % self.pid):
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
        return -1

    def log_text(self):
        return open(self.log_path, "rb").read().decode(errors="replace")


class User:
    def __init__(self, session, program, build, log):
        self.s = session
        self.p = program
        self.build = build
        self.log = log
        self.source = None
        self.compare_open = False
        self.case_sensitive = False
        self.sentinels = 0
        self.boxes = 0

    # Windows -----------------------------------------------------------------------------------

    def frame(self, window):
        """The window's frame: (x, y, right, bottom)."""
        x, y, w, h = self.s.frame(window)
        return x, y, x + w, y + h

    def move_main(self, fx, fy):
        # Clear of the drag source in the top-left corner, with room for the comparison window.
        x = 160 + int(fx * (SCREEN[0] - 600 - 160))
        y = int(fy * 440)
        if self.compare_open:
            self.log("move main skipped: the comparison window is open")
            return
        self.log("move main to %d,%d" % (x, y))
        self.s.x("xdotool", "windowmove", self.p.window, str(x), str(y))
        time.sleep(0.3)

    def move_compare(self, fx, fy):
        if not self.compare_open:
            self.log("move comparison window skipped: it is closed")
            return
        bottom = self.frame(self.p.window)[3]
        x = int(fx * (SCREEN[0] - 330))
        y = bottom + 10 + int(fy * max(0, SCREEN[1] - 180 - bottom - 10))
        self.log("move comparison window to %d,%d" % (x, y))
        self.s.x("xdotool", "windowmove", self.compare_window(), str(x), str(y))
        time.sleep(0.3)

    def compare_window(self):
        window = self.s.find_window(COMPARE, timeout=3)
        if not window:
            raise Failure("the comparison window is not there")
        return window

    # Drops -------------------------------------------------------------------------------------

    def drop(self, entries, on_memo):
        """A real XDND drag of the entries' paths from another client; True once accepted."""
        listing = os.path.join(self.s.work, "drop.list")
        with open(listing, "wb") as out:
            out.write(b"".join(entry.path + b"\0" for entry in entries))
        if self.source:
            self.source.wait(timeout=10)  # the previous source lingers a moment after its drop
        target = MEMO if on_memo else FILE_GROUP
        for attempt in range(3):
            self.source = self.s.popen([self.build + "/tests/drag_source", "--list0", listing],
                                       stdout=subprocess.PIPE, text=True)
            window = self.s.find_window(SOURCE, timeout=20)
            if not window:
                raise Failure("the drag source did not appear")
            sx, sy, _, _ = self.s.geometry(window)
            mx, my, _, _ = self.s.geometry(self.p.window)
            tx, ty = mx + target[0], my + target[1]
            self.s.x("xdotool", "mousemove", str(sx + 50), str(sy + 50), "sleep", "0.1", "mousedown", "1")
            for step in range(1, 7):
                self.s.x("xdotool", "mousemove", str(sx + 50 + (tx - sx - 50) * step // 6),
                         str(sy + 50 + (ty - sy - 50) * step // 6))
                time.sleep(0.04)
            time.sleep(0.2)
            self.s.x("xdotool", "mouseup", "1")
            answer = self._read_line(self.source, 15)
            if "accepted" in answer:
                self.log("drop of %d items on the %s accepted" % (
                    len(entries), "results list" if on_memo else "file group"))
                return True
            self.log("drop attempt %d not accepted: %r" % (attempt + 1, answer))
            self.source.kill()
            self.source.wait()
        raise Failure("the drop was not accepted")

    @staticmethod
    def _read_line(proc, timeout):
        import select
        ready, _, _ = select.select([proc.stdout], [], [], timeout)
        return proc.stdout.readline() if ready else ""

    # The text field and the button -------------------------------------------------------------

    def set_text(self, text, pasted):
        """Replaces the text field's text: typed, or pasted from the clipboard."""
        self.s.click(self.p.window, *TEXT_FIELD)
        self.s.key("ctrl+a")
        if pasted:
            self.s.set_clipboard(text)
            self.s.key("ctrl+v")
        elif text:
            self.s.type(text)
        else:
            self.s.key("BackSpace")
        self.log("text %s: %r" % ("pasted" if pasted else "typed", text))

    def press_compute(self):
        self.s.click(self.p.window, *COMPUTE)
        self.log("compute pressed")

    def press_enter(self):
        self.s.click(self.p.window, *TEXT_FIELD)
        self.s.key("Return")
        self.log("Enter in the text field")

    # The context menu --------------------------------------------------------------------------

    def _menu(self, keys):
        self.s.click(self.p.window, *MEMO, button=3)
        self.s.menu(timeout=3)  # the keys go wherever the focus is, menu or not
        self.s.key(*keys)

    def menu_escape(self):
        self._menu(["Escape"])
        self.log("context menu opened and left with Escape")

    def copy_all(self, may_be_empty):
        """The whole results list, through select-all and the menu's copy; None when the copy did
        not come through (a line came in between and cancelled the selection)."""
        for attempt in range(4):
            self.sentinels += 1
            sentinel = "soak sentinel %d" % self.sentinels
            self.s.set_clipboard(sentinel)
            self.s.click(self.p.window, *MEMO)
            self.s.key("ctrl+a")
            self._menu(["Down", "Down", "Return"])
            time.sleep(0.4)
            copied = self.s.clipboard()
            if self.s.visible(COMPARE) and not self.compare_open:
                # Copy was disabled (nothing selected), so the keys reached the compare item.
                self.log("copy found nothing selected; closing the comparison window it opened")
                self.s.x("wmctrl", "-i", "-c", self.compare_window())
                if not self.s.wait_gone(COMPARE):
                    raise Failure("the comparison window did not close")
                if may_be_empty:
                    return ""
                continue
            if copied is not None and copied != sentinel:
                self.log("copied the list: %d characters" % len(copied))
                return copied
            self.log("copy attempt %d gave nothing" % (attempt + 1))
            self.s.key("Escape")
        return "" if may_be_empty else None

    # The comparison window ---------------------------------------------------------------------

    def open_compare(self, select_all):
        self.s.click(self.p.window, *MEMO)
        if select_all:
            self.s.key("ctrl+a")
        for attempt in range(3):
            self._menu(["Down", "Return"])
            if self.s.find_window(COMPARE, timeout=3):
                if not self.compare_open:
                    self.case_sensitive = False
                self.compare_open = True
                self.log("comparison window opened%s" % (" with all selected" if select_all else ""))
                return
            self.s.key("Escape")
        raise Failure("the comparison window did not open")

    def set_value(self, point, value):
        window = self.compare_window()
        self.s.click(window, *point)
        self.s.key("ctrl+a")
        if value:
            self.s.type(value)
        else:
            self.s.key("BackSpace")

    def toggle_case(self):
        self.s.click(self.compare_window(), *CASE_BOX)
        self.case_sensitive = not self.case_sensitive
        self.log("case sensitive: %s" % self.case_sensitive)

    def compare(self, equal, answer_key):
        """Presses 比较 and answers the box; checks the box says `equal`."""
        self.s.click(self.compare_window(), *COMPARE_BUTTON)
        box = self.s.find_window(BOX, timeout=10)
        if not box:
            raise Failure("no comparison result box")
        caption = self.s.name(box)
        want = "比较结果：√" if equal else "比较结果：×"
        if caption != want:
            raise Failure("the box says %r, expected %r" % (caption, want))
        self.s.x("xdotool", "windowactivate", "--sync", box, "key", answer_key, check=False)
        if not self.s.wait_gone(BOX, timeout=5):
            self.s.x("xdotool", "windowactivate", "--sync", box, "key", "Return", check=False)
            if not self.s.wait_gone(BOX, timeout=5):
                raise Failure("the comparison box did not close")
        self.boxes += 1
        self.log("compared: %s, box answered with %s" % (caption, answer_key))

    def close_compare(self, how):
        window = self.compare_window()
        if how == "button":
            self.s.click(window, *CLOSE_BUTTON)
        elif how == "wm":
            self.s.x("wmctrl", "-i", "-c", window)
        else:
            self.s.x("xdotool", "windowactivate", "--sync", window, "key", "--clearmodifiers", "alt+F4")
        if not self.s.wait_gone(COMPARE):
            raise Failure("the comparison window did not close (%s)" % how)
        self.compare_open = False
        self.log("comparison window closed (%s)" % how)

    # Closing -----------------------------------------------------------------------------------

    def close_main(self, how):
        """Closes the main window; returns the moment the close was sent."""
        if how == "wm":
            sent = time.time()
            self.s.x("wmctrl", "-i", "-c", self.p.window)
        else:
            self.s.x("xdotool", "windowactivate", "--sync", self.p.window)
            sent = time.time()
            self.s.key("alt+F4")
        self.log("main window closed (%s)" % how)
        return sent
