#!/usr/bin/python3
"""The real-session harness: a private X session for driving the real program from outside, used
by the real-session tests (tests/sessions, through the fixture in its conftest.py), the package
test's install check (tests/package), the soak (tests/soak) and the real-program benchmark
(bench/real_program_bench.py).

What it gives, each in this one place:
- an Xvfb on a free display (-displayfd; started again when another server took the number), or
  an Xorg with the dummy video driver whose monitors (real RandR outputs, which every window
  manager sees) are laid out with xrandr, again after the window managers that reset the layout;
- a window manager from WINDOW_MANAGERS below, started and waited for by polling what it shows;
  or instead a Wayland compositor from COMPOSITORS (mutter headless, KWin on its virtual
  backend) with the X11 programs on its XWayland;
- the windows' frames (from the frame extents, or where a window manager misreports them, from
  its frame windows) and screenshots of what the user sees (from the compositor where it has
  the picture);
- a private session bus and private HOME, XDG_CONFIG_HOME, XDG_CACHE_HOME and XDG_RUNTIME_DIR,
  all inside the session's scratch folder (its `work`);
- finding a window by its title or class, and waiting for what a test waits for: a window shown
  or gone, a popup menu, the program's event loop having caught up (a _NET_WM_PING answered),
  the window manager having answered (a frame-extents request), frames that stopped moving, a
  line in a log, a file the program has open, the clipboard's text (x_probe does the X side);
- the ways a user acts: clicks, keys, typing, an XDND drag of files from tests' drag_source;
- a teardown that ends every process the session started (also those that left its process
  group, found by the session's mark in their environment) and removes the scratch folder;
  `run` shows the tails of the session's logs when the command it ran failed.

From Python: XSession(wm=..., screen=...), XSession(wm=..., monitors=[Monitor(...), ...]) or
XSession(compositor=..., screen=...), then .env, .work, .popen(), .find_window(), ..., .close(). From a shell script: `xsession.py run --wm WM --screen WxHxD -- COMMAND...` runs
COMMAND inside a session (the environment set, XSESSION_WORK naming the scratch folder), where
`xsession.py window TITLE` finds a window.

To add a window manager to the suite: one start function below, marked @window_manager("NAME"),
which starts it with s.daemon() and returns once it manages windows, waiting by polling what it
shows, never a fixed time (wait_wm_check() for its check window, and wait_wm_answers() where it
answers frame-extents requests, as start_openbox does); then NAME in the list of desktops of
tests/sessions/test_windows.py (the window tests run under it from there on) and its package in
scripts/setup.sh.

The x_probe tool (tests/tools/XProbe.cpp) is found in $SUMVANE_X_PROBE (ctest sets it) or given.
"""
import argparse
import ctypes
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

DEFAULT_SCREEN = "1024x768x24"
MARK = "XSESSION_WORK"  # in the environment of everything the session starts


def wait_until(condition, timeout, interval=0.1):
    """Calls `condition` until it returns something true or `timeout` seconds have passed;
    returns its last value."""
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value or time.monotonic() >= deadline:
            return value
        time.sleep(interval)


class SessionError(RuntimeError):
    pass


def end_with_parent():
    """In a child before it runs its program: a TERM when the harness itself ends, also when it
    is killed (a test's time limit) and cannot tear down."""
    ctypes.CDLL(None, use_errno=True).prctl(1, signal.SIGTERM)  # PR_SET_PDEATHSIG


class Monitor:
    """One monitor of an Xorg session: its size and position in device pixels, and whether it is
    RandR's primary output."""

    def __init__(self, width, height, x=0, y=0, primary=False):
        self.width, self.height, self.x, self.y, self.primary = width, height, x, y, primary

    def __repr__(self):
        return "%dx%d+%d+%d%s" % (self.width, self.height, self.x, self.y,
                                  " primary" if self.primary else "")


# The dummy driver's frame buffer, as large as any layout of the suite needs; xrandr --fb then
# sets the screen to the monitors' bounding box.
XORG_CONFIG = """\
Section "Device"
  Identifier "dummy"
  Driver "dummy"
  VideoRam 512000
EndSection
Section "Monitor"
  Identifier "monitor"
  HorizSync 5.0-1000.0
  VertRefresh 5.0-200.0
EndSection
Section "Screen"
  Identifier "screen"
  Device "dummy"
  Monitor "monitor"
  DefaultDepth 24
  SubSection "Display"
    Depth 24
    Virtual 6400 4096
  EndSubSection
EndSection
Section "ServerFlags"
  Option "AutoAddDevices" "false"
  Option "DontVTSwitch" "true"
EndSection
"""
XORG = "/usr/lib/xorg/Xorg"
# Window managers that replace the monitor layout with their own when they start.
RESETS_LAYOUT = ("mutter", "gnome-shell")


class XSession:
    def __init__(self, wm="openbox", screen=DEFAULT_SCREEN, prefix="sumvane-session-",
                 x_probe=None, environment=None, monitors=None, compositor=None, scale=1):
        """`environment`: names to set (or, with the value None, to unset) in the session's
        environment, before anything starts. `monitors`: a list of Monitor, for an Xorg session
        with those monitors (DUMMY0, DUMMY1, ... in that order) instead of one Xvfb screen.
        `compositor`: the name of a Wayland compositor from COMPOSITORS below, for a Wayland
        session instead (one monitor of `screen`'s size, X11 programs on its XWayland, which is
        then the session's display; `wm` is not used). `scale`: that monitor's scale, where
        the compositor sets one (KWin)."""
        self.work = tempfile.mkdtemp(prefix=prefix)
        self.procs = []  # children, ended in reverse order
        self.wm = wm
        self.scale = scale
        self.frames_from_frame_window = False
        self.screenshooter = None  # a compositor's: function(session, path) -> taken
        self.x_probe = x_probe or os.environ.get("SUMVANE_X_PROBE")
        self.private = [os.path.join(self.work, name) for name in ("home", "config", "cache", "runtime")]
        for folder in self.private:
            os.makedirs(folder, mode=0o700)
        env = dict(os.environ)
        for name in ("QT_QPA_PLATFORM", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS"):
            env.pop(name, None)
        home, config, cache, runtime = self.private
        env.update(HOME=home, XDG_CONFIG_HOME=config, XDG_CACHE_HOME=cache, XDG_RUNTIME_DIR=runtime)
        env[MARK] = self.work
        for name, value in (environment or {}).items():
            if value is None:
                env.pop(name, None)
            else:
                env[name] = value
        self.env = env
        try:
            self.monitors = monitors
            if compositor:
                if compositor not in COMPOSITORS:
                    raise SessionError("unknown compositor %s (known: %s)" %
                                       (compositor, ", ".join(sorted(COMPOSITORS))))
                self.wm = compositor
                for name in ("DISPLAY", "XAUTHORITY"):  # the compositor's XWayland's, once it runs
                    env.pop(name, None)
                env["DBUS_SESSION_BUS_ADDRESS"] = self.start_bus()
                COMPOSITORS[compositor](self, tuple(map(int, screen.split("x")[:2])))
                return
            if monitors:
                env["DISPLAY"] = self._start_x("xorg", self._xorg_command)
                self.lay_out(monitors)
            else:
                env["DISPLAY"] = self._start_x("xvfb", lambda fd: [
                    "Xvfb", "-displayfd", str(fd), "-noreset", "-screen", "0", screen, "-nolisten",
                    "tcp"])
            # A private bus: xfwm4, KWin and GNOME Shell need one, and without one libdbus may
            # launch a lasting bus of its own for the program (dbus-launch, where dbus-x11 is).
            env["DBUS_SESSION_BUS_ADDRESS"] = self.start_bus()
            if wm != "none":
                if wm not in WINDOW_MANAGERS:
                    raise SessionError("unknown window manager %s (known: %s)" %
                                       (wm, ", ".join(sorted(WINDOW_MANAGERS))))
                WINDOW_MANAGERS[wm](self)
                if monitors and wm in RESETS_LAYOUT:
                    self.lay_out(monitors)
        except BaseException:
            self.show_logs()
            self.close()
            raise

    # Starting ----------------------------------------------------------------------------------

    def _xorg_command(self, fd):
        config = os.path.join(self.work, "xorg.conf")
        with open(config, "w") as out:
            out.write(XORG_CONFIG)
        config_dir = os.path.join(self.work, "xorg.conf.d")  # none of the system's snippets
        os.makedirs(config_dir, exist_ok=True)
        return [XORG, "-displayfd", str(fd), "-noreset", "-config", config, "-configdir",
                config_dir, "-logfile", self.log_path("xorg-server"), "-nolisten", "tcp",
                "-novtswitch", "-sharevts"]

    def _start_x(self, kind, command):
        # Another X server starting at the same moment can take the number this one picked; this
        # one then exits and is simply started again. -noreset: a server resets whenever its
        # last client leaves, and a client that connects meanwhile (the window manager, while
        # its check window is polled) is refused; Xvfb's RandR monitors would vanish too.
        log_path = self.log_path(kind)
        number_path = os.path.join(self.work, "display")
        for attempt in range(10):
            time.sleep(0.2 * attempt)  # a moment for the other server to settle
            # The number goes to a file, not a pipe: a write there cannot fail later on.
            with open(log_path, "ab") as log, open(number_path, "w") as number_file:
                server = subprocess.Popen(
                    command(number_file.fileno()), pass_fds=[number_file.fileno()], stdout=log,
                    stderr=log, env=self.env, preexec_fn=end_with_parent)
            number = wait_until(lambda: server.poll() is not None or open(number_path).read().strip(), 10)
            display = ":%s" % number
            if isinstance(number, str) and wait_until(
                    lambda: server.poll() is not None or subprocess.run(
                        ["xdpyinfo", "-display", display], capture_output=True).returncode == 0,
                    10) and server.poll() is None:
                self.procs.append(server)
                return display
            if server.poll() is None:
                server.kill()
            server.wait()
        raise SessionError(kind + " did not start")

    def lay_out(self, monitors):
        """Gives the dummy outputs DUMMY0, DUMMY1, ... the monitors' modes and positions, the
        others none, and waits until RandR reports that layout."""
        randr = self.x("xrandr")
        args = ["xrandr", "--fb", "%dx%d" % (max(m.x + m.width for m in monitors),
                                             max(m.y + m.height for m in monitors))]
        for index, m in enumerate(monitors):
            output = "DUMMY%d" % index
            mode = "%dx%d_sumvane" % (m.width, m.height)
            if mode not in randr:
                # Tiny blanking; the dummy driver takes any timing its monitor's ranges allow.
                h_total, v_total = m.width + 32, m.height + 3
                self.x("xrandr", "--newmode", mode, "%.2f" % (h_total * v_total * 60 / 1e6),
                       *map(str, (m.width, m.width + 8, m.width + 16, h_total,
                                  m.height, m.height + 1, m.height + 2, v_total)))
                randr += mode  # the mode exists now, for the next monitor of that size
            if mode not in self.output_modes().get(output, ()):
                self.x("xrandr", "--addmode", output, mode)
            args += ["--output", output, "--mode", mode, "--pos", "%dx%d" % (m.x, m.y)]
            if m.primary:
                args.append("--primary")
        for index in range(len(monitors), 16):
            if re.search(r"(?m)^DUMMY%d connected" % index, randr):
                args += ["--output", "DUMMY%d" % index, "--off"]
        want = sorted("DUMMY%d %dx%d+%d+%d%s" % (i, m.width, m.height, m.x, m.y,
                                                 " primary" if m.primary else "")
                      for i, m in enumerate(monitors))

        def applied():
            return self.monitor_layout() == want
        for _ in range(5):  # a window manager may still be changing it as it starts
            self.x(*args, check=False)
            if wait_until(applied, 3):
                return
        raise SessionError("the monitors are %s, not %s" % (self.monitor_layout(), want))

    def output_modes(self):
        """Each RandR output's modes: {name: [mode, ...]}."""
        modes, output = {}, None
        for line in self.x("xrandr").splitlines():
            if not line.startswith((" ", "Screen")):
                output = line.split()[0]
                modes[output] = []
            elif output and line.startswith("  "):
                modes[output].append(line.split()[0])
        return modes

    def monitor_layout(self):
        """RandR's active outputs: "NAME WxH+X+Y[ primary]", sorted."""
        found = []
        for line in self.x("xrandr", "--listmonitors", check=False).splitlines()[1:]:
            parts = re.match(r"\s*\d+: \+(\*?)(\S+) (\d+)/\d+x(\d+)/\d+\+(\d+)\+(\d+)", line)
            if parts:
                star, name, w, h, x, y = parts.groups()
                found.append("%s %sx%s+%s+%s%s" % (name, w, h, x, y, " primary" if star else ""))
        return sorted(found)

    def start_bus(self, name="bus"):
        """A private bus of the session bus's kind, its messages in NAME.log; returns its
        address."""
        with open(self.log_path(name), "ab") as log:
            bus = self.popen(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                             stdout=subprocess.PIPE, stderr=log, text=True,
                             preexec_fn=end_with_parent)
        address = bus.stdout.readline().strip()
        if not address:
            raise SessionError("no session bus")
        return address

    def daemon(self, name, args, env=None):
        """Starts a lasting part of the session, its output in NAME.log."""
        with open(self.log_path(name), "ab") as log:
            return self.popen(args, env=env, stdout=log, stderr=subprocess.STDOUT,
                              preexec_fn=end_with_parent)

    def log_path(self, name):
        return os.path.join(self.work, name + ".log")

    def wait_wm_check(self, name):
        """Until the window manager names its check window on the root."""
        if not wait_until(lambda: "window id" in self.x("xprop", "-root", "_NET_SUPPORTING_WM_CHECK",
                                                        check=False), 10):
            raise SessionError(name + " did not start")

    def wait_wm_answers(self, name):
        """Until the window manager answers a frame-extents request: its event loop runs."""
        if not wait_until(self.wm_answers, 10, interval=0):
            raise SessionError(name + " answers no frame-extents request")

    # Acting and looking ------------------------------------------------------------------------

    def popen(self, args, env=None, **kwargs):
        proc = subprocess.Popen(args, env=env or self.env, **kwargs)
        self.procs.append(proc)
        return proc

    def x(self, *args, timeout=20, check=True):
        """Runs a tool in the session; its output."""
        result = subprocess.run(args, env=self.env, capture_output=True, timeout=timeout)
        if check and result.returncode != 0:
            raise SessionError("%s failed: %s" % (" ".join(args), result.stderr.decode(errors="replace")))
        return result.stdout.decode(errors="replace")

    def probe(self, *args, timeout=20):
        """x_probe ARGS: (exit code, output)."""
        if not self.x_probe:
            raise SessionError("no x_probe: set SUMVANE_X_PROBE")
        # Its answer is its exit code, which a sanitized build's report of Xlib's leaks at the
        # end would change.
        options = [self.env.get("ASAN_OPTIONS"), "detect_leaks=0"]
        env = dict(self.env, ASAN_OPTIONS=":".join(filter(None, options)))
        result = subprocess.run([self.x_probe, *args], env=env, capture_output=True, text=True,
                                timeout=timeout)
        return result.returncode, result.stdout

    def name(self, window):
        """A window's title as the window manager shows it: _NET_WM_NAME, in UTF-8."""
        out = subprocess.run(["xprop", "-id", window, "-notype", "_NET_WM_NAME"], env=self.env,
                             capture_output=True, timeout=20).stdout.decode("utf-8", errors="replace")
        found = re.match(r'_NET_WM_NAME = "(.*)"\s*$', out, re.S)
        return found.group(1).replace('\\"', '"') if found else ""

    def find_window(self, title=None, timeout=10.0, besides=(), window_class=None):
        """The id of a visible window whose title matches the regular expression `title` (or
        whose WM_CLASS matches `window_class`), other than those in `besides`, or None. A search
        can fail outright when another window goes away meanwhile (a menu closing): it is then
        simply tried again."""
        if window_class is not None:
            search = ["xdotool", "search", "--onlyvisible", "--class", window_class]
        else:
            search = ["xdotool", "search", "--onlyvisible", "--name", "."]

        def found():
            result = subprocess.run(search, env=self.env, capture_output=True, text=True, timeout=20)
            for window in result.stdout.split():
                if window not in besides and (window_class is not None or
                                              re.search(title, self.name(window))):
                    return window
            return None
        return wait_until(found, timeout, interval=0.05)

    def visible(self, title):
        return self.find_window(title, timeout=0) is not None

    def wait_gone(self, title, timeout=5.0):
        return wait_until(lambda: not self.visible(title), timeout, interval=0.05)

    def menu(self, timeout=1.0):
        """The id of a popup menu on the screen, waiting up to `timeout` s for one, or None."""
        return wait_until(lambda: self.probe("popup")[1].strip() or None, timeout, interval=0.02)

    def caught_up(self, window, timeout=10.0):
        """Whether the program owning `window` answers a _NET_WM_PING within `timeout` s: its
        event loop has then handled every event that reached it before."""
        def answered():
            code, out = self.probe("ping", window, "1", "1")
            answers = [int(line.split()[1]) for line in out.splitlines() if line.startswith("ping ")]
            return code == 0 and answers and answers[0] < 1000000
        return wait_until(answered, timeout, interval=0.02)

    def wm_answers(self):
        """Whether the window manager answers a frame-extents request (within a second)."""
        return self.probe("wm")[0] == 0

    def geometry(self, window):
        """The client area's absolute (x, y, width, height)."""
        info = self.x("xwininfo", "-id", window)
        return tuple(int(re.search(pattern + r":\s+(-?\d+)", info).group(1)) for pattern in
                     ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height"))

    def frame_extents(self, window):
        """(left, right, top, bottom) of the window manager's frame, or None before it tells."""
        out = self.x("xprop", "-id", window, "_NET_FRAME_EXTENTS", check=False)
        found = re.search(r"= (-?\d+), (-?\d+), (-?\d+), (-?\d+)", out)
        return tuple(map(int, found.groups())) if found else None

    def frame(self, window):
        """The outer rectangle of a window, its frame included: (x, y, width, height). From the
        window manager's frame window where its frame extents are known to be wrong
        (frames_from_frame_window), else from the extents."""
        if self.frames_from_frame_window and self.frame_extents(window):
            return self.frame_window_geometry(window)
        x, y, w, h = self.geometry(window)
        left, right, top, bottom = self.frame_extents(window) or (0, 0, 0, 0)
        return x - left, y - top, w + left + right, h + top + bottom

    def frame_window_geometry(self, window):
        """The geometry of the window's ancestor that is a child of the root (the window
        manager's frame window, once it has one): (x, y, width, height)."""
        while True:
            tree = self.x("xwininfo", "-id", window, "-tree")
            root, parent = (re.search(name + r" window id: (0x[0-9a-f]+)", tree).group(1)
                            for name in ("Root", "Parent"))
            if parent == root:
                return self.geometry(window)
            window = parent

    def settle(self, program_window, windows, timeout=5.0):
        """Waits until the windows' frames have stopped moving: each window framed, and its
        frame the same before and after a round trip through the window manager (where it
        answers them) and the program. Returns whether they did within `timeout` s."""
        answers = self.wm_answers()

        def frames():
            return [self.frame(w) if self.frame_extents(w) else None for w in windows]
        last = None
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            now = frames()
            if now == last and None not in now:
                return True
            last = now
            if answers:
                self.wm_answers()
            self.caught_up(program_window, timeout=1)
        return False

    def click(self, window, x, y, button=1):
        """Clicks at client point (x, y) of `window`."""
        ox, oy, _, _ = self.geometry(window)
        # No --sync: it waits for a motion event, and there is none when the pointer is there.
        # The pause lets the toolkit take the pointer's arrival (hover, the widget under it)
        # before the press, as a hand's click does.
        self.x("xdotool", "mousemove", str(ox + x), str(oy + y), "sleep", "0.05", "click", str(button))

    def key(self, *keys):
        self.x("xdotool", "key", "--clearmodifiers", *keys)

    def type(self, text):
        self.x("xdotool", "type", "--delay", "12", "--", text)

    def set_clipboard(self, text):
        # xclip serves the selection from the background until another client takes it.
        subprocess.run(["xclip", "-selection", "clipboard", "-i"], input=text.encode("utf-8"),
                       env=self.env, check=True, timeout=10, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)

    def clipboard_bytes(self, target="UTF8_STRING"):
        """The clipboard's bytes as `target` (None: xclip's own choice), or None if empty."""
        result = subprocess.run(["xclip", "-o", "-selection", "clipboard"] +
                                (["-target", target] if target else []),
                                env=self.env, capture_output=True, timeout=30)
        return result.stdout if result.returncode == 0 else None

    def clipboard(self):
        data = self.clipboard_bytes()
        return data.decode("utf-8", errors="strict") if data is not None else None

    def drag(self, drag_source, target, tx, ty, paths):
        """Drags `paths` from a drag_source onto client point (tx, ty) of window `target`, as a
        hand does; returns the drag source's verdict ("drop accepted" or "drop refused"), once
        it has ended (it stays while the target fetches the data), or what went wrong."""
        log_path = self.log_path("drag")  # every drag of the session, one after the other
        with open(log_path, "ab") as log:
            start = log.tell()
            source = self.popen([drag_source, "--tell", *paths], stdout=log, stderr=subprocess.STDOUT)

        def this_drag():
            with open(log_path, errors="replace") as text:
                text.seek(start)
                return text.read()

        def said(pattern, timeout=5):
            found = wait_until(lambda: re.search(pattern, this_drag(), re.M), timeout, interval=0.02)
            return found.group(0) if found else None
        source_window = self.find_window("^drag source$")
        if not source_window:
            return "the drag source did not appear"
        sx, sy, _, _ = self.geometry(source_window)
        x, y, _, _ = self.geometry(target)
        self.x("xdotool", "mousemove", "--sync", str(sx + 50), str(sy + 50), "mousedown", "1")
        if not said("^dragging"):
            return "the drag did not start"
        for step in range(1, 7):
            self.x("xdotool", "mousemove", "--sync", str(sx + 50 + (x + tx - sx - 50) * step // 6),
                   str(sy + 50 + (y + ty - sy - 50) * step // 6))
        # The release drops only where the target has said it takes the drop.
        if not said("^target accepts"):
            return "the target did not take the drag"
        self.x("xdotool", "mouseup", "1")
        verdict = said(r"^drop \w+")
        try:
            source.wait(timeout=10)
        except subprocess.TimeoutExpired:
            pass
        return verdict or "no drop"

    def screenshot(self, path):
        """The whole screen as a PNG at `path`, as the user sees it (the compositor's image,
        where the X server's root shows only X11 windows); whether it was taken."""
        if self.screenshooter:
            return self.screenshooter(self, path)
        return subprocess.run(["import", "-window", "root", path], env=self.env,
                              capture_output=True, timeout=60).returncode == 0

    def wait_line(self, path, regex, timeout=5.0):
        """Whether a line matching `regex` appears in the file at `path` within `timeout` s; the
        match."""
        pattern = re.compile(regex, re.M)

        def has_line():
            try:
                with open(path, errors="replace") as text:
                    return pattern.search(text.read())
            except OSError:
                return None
        return wait_until(has_line, timeout, interval=0.05)

    def wait_opened(self, pid, path, timeout=10.0):
        """Whether process `pid` has the file `path` open within `timeout` s."""
        def has_open():
            try:
                fds = os.listdir("/proc/%s/fd" % pid)
            except OSError:
                return False
            for fd in fds:
                try:
                    if os.readlink("/proc/%s/fd/%s" % (pid, fd)) == path:
                        return True
                except OSError:
                    pass
            return False
        return wait_until(has_open, timeout, interval=0.02)

    # Ending ------------------------------------------------------------------------------------

    def log_tails(self, lines=20):
        """The tail of each of the session's non-empty logs, as one text."""
        parts = []
        for name in sorted(os.listdir(self.work)) if os.path.isdir(self.work) else ():
            path = os.path.join(self.work, name)
            if name.endswith(".log") and os.path.isfile(path) and os.path.getsize(path):
                with open(path, errors="replace") as log:
                    tail = log.read().splitlines()[-lines:]
                parts.append("--- %s\n%s\n" % (path, "\n".join(tail)))
        return "".join(parts)

    def show_logs(self, lines=20):
        """The tail of each of the session's non-empty logs, on stderr."""
        sys.stderr.write(self.log_tails(lines))
        sys.stderr.flush()

    def close(self):
        for proc in reversed(self.procs):
            if proc.poll() is None:
                proc.terminate()  # Xvfb then removes its lock file
                try:
                    proc.wait(timeout=5)
                except subprocess.TimeoutExpired:
                    proc.kill()
                    proc.wait()
        end_marked(self.work)
        # On this file system only: a test may have mounted something inside (and failed to
        # unmount it); rm then leaves that alone.
        subprocess.run(["rm", "-rf", "--one-file-system", self.work])


def kill(pid, sig=signal.SIGKILL):
    try:
        os.kill(pid, sig)
    except OSError:
        pass


def end_marked(work):
    """Ends every process whose environment carries this session's mark: what the session
    started and what those started in turn, also when they left its process group (a bus that
    forked itself away, say)."""
    mark = ("%s=%s" % (MARK, work)).encode()
    for _ in range(3):
        found = False
        for entry in os.listdir("/proc"):
            if not entry.isdigit() or int(entry) == os.getpid():
                continue
            try:
                with open("/proc/%s/environ" % entry, "rb") as environ:
                    if mark in environ.read().split(b"\0"):
                        kill(int(entry))
                        found = True
            except OSError:
                pass
        if not found:
            return
        time.sleep(0.1)  # the killed ones to go


# The window managers the suite knows ------------------------------------------------------------

WINDOW_MANAGERS = {}  # name: its start function


def window_manager(name):
    """Makes the function it marks the start of window manager `name`."""
    def register(start):
        WINDOW_MANAGERS[name] = start
        return start
    return register


@window_manager("openbox")
def start_openbox(s):
    s.daemon("openbox", ["openbox"])
    s.wait_wm_check("openbox")
    s.wait_wm_answers("openbox")


@window_manager("xfwm4")
def start_xfwm4(s):
    s.daemon("xfwm4", ["xfwm4", "--compositor=off", "--sm-client-disable"])
    s.wait_wm_check("xfwm4")
    s.wait_wm_answers("xfwm4")


@window_manager("kwin")
def start_kwin(s):
    # KWin as Plasma's X11 session runs it, without compositing (Xvfb has no GL); its frames
    # come from the Breeze decoration.
    s.daemon("kwin", ["kwin_x11", "--replace"], env=dict(s.env, KWIN_COMPOSE="N"))
    s.wait_wm_check("kwin")


@window_manager("mutter")
def start_mutter(s):
    s.daemon("mutter", ["mutter", "--x11", "--replace", "--sm-disable"])
    s.wait_wm_check("mutter")


@window_manager("gnome-shell")
def start_gnome_shell(s):
    # GNOME Shell exits without a system bus: a second private bus stands in for it. It starts
    # in its overview, which the first Escape leaves, as a user would.
    system_bus = s.start_bus("system-bus")
    s.daemon("gnome-shell", ["gnome-shell", "--x11", "--replace", "--sm-disable"],
             env=dict(s.env, DBUS_SYSTEM_BUS_ADDRESS=system_bus))
    s.wait_wm_check("gnome-shell")
    if not wait_until(lambda: "GNOME Shell started" in open(s.log_path("gnome-shell"),
                                                             errors="replace").read(), 30):
        raise SessionError("gnome-shell did not say it started")
    s.x("xdotool", "key", "Escape")

    def overview_closed():
        return "boolean false" in s.x(
            "dbus-send", "--session", "--print-reply", "--dest=org.gnome.Shell", "/org/gnome/Shell",
            "org.freedesktop.DBus.Properties.Get", "string:org.gnome.Shell",
            "string:OverviewActive", check=False)
    if not wait_until(overview_closed, 10):
        raise SessionError("gnome-shell stayed in its overview")


COMPOSITORS = {}  # name: its start function, given the session and its monitor's size


def compositor(name):
    """Makes the function it marks the start of Wayland compositor `name`: it sets the session's
    WAYLAND_DISPLAY and DISPLAY (its XWayland) and returns once X11 programs can connect."""
    def register(start):
        COMPOSITORS[name] = start
        return start
    return register


@compositor("mutter")
def start_mutter_wayland(s, size):
    # GNOME's Wayland session: mutter headless with one virtual monitor. Its remote-desktop and
    # screen-cast interfaces, the only input a headless mutter takes, need PipeWire.
    s.daemon("pipewire", ["pipewire"])
    if not wait_until(lambda: os.path.exists(os.path.join(s.env["XDG_RUNTIME_DIR"], "pipewire-0")),
                      10):
        raise SessionError("PipeWire did not start")
    s.daemon("wireplumber", ["wireplumber"])
    s.env["WAYLAND_DISPLAY"] = "sumvane-wayland"
    s.daemon("mutter", ["mutter", "--wayland", "--headless", "--virtual-monitor", "%dx%d" % size,
                        "--wayland-display", s.env["WAYLAND_DISPLAY"], "--sm-disable"])

    def xwayland_display():
        with open(s.log_path("mutter"), errors="replace") as log:
            return re.search(r"Using public X11 display (:\d+)", log.read())
    found = wait_until(xwayland_display, 30)
    if not found:
        raise SessionError("mutter started no XWayland")
    s.env["DISPLAY"] = found.group(1)
    auth = [name for name in os.listdir(s.env["XDG_RUNTIME_DIR"])
            if name.startswith(".mutter-Xwaylandauth.")]
    if auth:
        s.env["XAUTHORITY"] = os.path.join(s.env["XDG_RUNTIME_DIR"], auth[0])


def listen_on_free_display():
    """A listening socket for an X server on a free display number, in the abstract namespace
    (where X clients on Linux look first), so that nothing is written outside the session's
    folders: (socket, number). Taking a name there is atomic: a number in use is refused."""
    for number in range(100, 1000):
        listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        try:
            listener.bind("\0/tmp/.X11-unix/X%d" % number)
        except OSError:
            listener.close()
            continue
        listener.listen(64)
        return listener, number
    raise SessionError("no free X display number")


def allow_kwin_screenshots(s):
    """Lets this Python take KWin's screenshots (the tests' screenshots, through its D-Bus
    interface). KWin allows it a program whose application entry names its executable and that
    interface; it reads the first entry it finds for the executable, so every entry of the
    system's for this Python (Debian's python3.11.desktop) is replaced by such an entry, under
    the same name, in the session's private data folder."""
    python = os.path.realpath(sys.executable)
    names = {"sumvane-test-screenshots.desktop"}
    for folder in (os.environ.get("XDG_DATA_DIRS") or "/usr/local/share:/usr/share").split(":"):
        applications = os.path.join(folder, "applications")
        for name in os.listdir(applications) if os.path.isdir(applications) else ():
            try:
                with open(os.path.join(applications, name), errors="replace") as entry:
                    found = re.search(r"(?m)^Exec=(\S+)", entry.read())
            except OSError:
                continue
            if found and shutil.which(found.group(1)) and \
                    os.path.realpath(shutil.which(found.group(1))) == python:
                names.add(name)
    applications = os.path.join(s.env["HOME"], ".local", "share", "applications")
    os.makedirs(applications)
    for name in names:
        with open(os.path.join(applications, name), "w") as entry:
            entry.write("[Desktop Entry]\nType=Application\nName=screenshots of the tests\n"
                        "Exec=%s\nNoDisplay=true\n"
                        "X-KDE-DBUS-Restricted-Interfaces=org.kde.KWin.ScreenShot2\n" % python)


def kwin_screenshot(s, path):
    """The output as a PNG at `path`, through KWin's screenshot interface (allow_kwin_screenshots
    lets the harness use it); whether it was taken. KWin writes the pixels, at the device
    resolution, into a pipe; its answer gives their size and layout (QImage's ARGB32: B, G, R,
    A in memory)."""
    import dbus  # python3-dbus
    bus = dbus.bus.BusConnection(s.env["DBUS_SESSION_BUS_ADDRESS"])
    read_end, write_end = os.pipe()
    try:
        answer = bus.get_object("org.kde.KWin", "/org/kde/KWin/ScreenShot2").CaptureActiveScreen(
            {"native-resolution": True, "include-cursor": False}, dbus.types.UnixFd(write_end),
            dbus_interface="org.kde.KWin.ScreenShot2", timeout=30)
        os.close(write_end)
        write_end = None
        with os.fdopen(read_end, "rb") as pixels:
            read_end = None
            data = pixels.read()
    except dbus.exceptions.DBusException as error:
        sys.stderr.write("no screenshot: %s\n" % error)
        return False
    finally:
        for fd in (read_end, write_end):
            if fd is not None:
                os.close(fd)
        bus.close()
    width, height, stride = (int(answer[name]) for name in ("width", "height", "stride"))
    if answer.get("format") not in (4, 5, 6) or stride != 4 * width:
        sys.stderr.write("no screenshot: an image of format %s\n" % answer.get("format"))
        return False
    return subprocess.run(["convert", "-size", "%dx%d" % (width, height), "-depth", "8",
                           "bgra:-", "-alpha", "off", path], input=data[:stride * height],
                          capture_output=True, timeout=60).returncode == 0


@compositor("kwin")
def start_kwin_wayland(s, size):
    # KDE Plasma's Wayland session: kwin_wayland on its virtual backend, one output of `size`
    # device pixels at the session's scale, with X11 programs "applying scaling themselves"
    # (kwinrc [Xwayland] Scale, as Plasma's display settings write it; the Xft.dpi beside it is
    # the desktop's to set). A copy of the binary, without the file capability that a sandbox
    # without cap_sys_resource refuses to run; XWayland on a socket made here, as
    # kwin_wayland_wrapper makes one, but in the abstract namespace alone.
    with open(os.path.join(s.env["XDG_CONFIG_HOME"], "kwinrc"), "w") as rc:
        rc.write("[Xwayland]\nScale=%g\n" % s.scale)
    allow_kwin_screenshots(s)
    # KWin looks entries up in KDE's service cache, which would take note of a new one only
    # some moments after it starts: made now, in the private cache folder.
    s.x("kbuildsycoca5", "--noincremental", timeout=60)
    binary = os.path.join(s.work, "kwin_wayland")
    shutil.copyfile(shutil.which("kwin_wayland") or "/usr/bin/kwin_wayland", binary)
    os.chmod(binary, 0o755)
    listener, number = listen_on_free_display()
    s.env["WAYLAND_DISPLAY"] = "sumvane-wayland"
    try:
        with open(s.log_path("kwin"), "ab") as log:
            s.popen([binary, "--virtual", "--xwayland", "--socket", s.env["WAYLAND_DISPLAY"],
                     # The output's size in its logical pixels.
                     "--width", "%d" % round(size[0] / s.scale),
                     "--height", "%d" % round(size[1] / s.scale), "--scale", "%g" % s.scale,
                     "--no-lockscreen", "--no-global-shortcuts", "--no-kactivities",
                     "--xwayland-fd", str(listener.fileno()), "--xwayland-display",
                     ":%d" % number], stdout=log, stderr=subprocess.STDOUT,
                    pass_fds=[listener.fileno()], preexec_fn=end_with_parent)
    finally:
        listener.close()  # KWin's XWayland holds it now
    s.env["DISPLAY"] = ":%d" % number
    s.wait_wm_check("kwin_wayland")
    # Its _NET_FRAME_EXTENTS are in its logical pixels, which X11 programs scaling themselves do
    # not share (a title bar of 56 px at 150 % given as 37); its frame window is the frame it
    # draws, in X pixels (seen on its screenshots).
    s.frames_from_frame_window = True
    # The root of XWayland shows the X11 windows alone, without KWin's decorations.
    s.screenshooter = kwin_screenshot


# The command line: a session around a command, and the helpers that command calls ----------------


class Attached(XSession):
    """The session a command runs in, seen from inside that command (its environment)."""

    def __init__(self):
        self.work = os.environ.get(MARK)
        if not self.work:
            raise SessionError("not inside a session (%s unset)" % MARK)
        self.env = dict(os.environ)
        self.x_probe = os.environ.get("SUMVANE_X_PROBE")
        self.procs = []
        self.frames_from_frame_window = False
        self.screenshooter = None


def run_in_session(args):
    try:
        session = XSession(wm=args.wm, screen=args.screen)
    except SessionError as error:
        sys.stderr.write("%s\n" % error)
        return 1
    # The command in a process group of its own, so that all it started ends with it.
    command = subprocess.Popen(args.command, env=session.env, start_new_session=True,
                               preexec_fn=end_with_parent)

    def stop(signum, _):
        kill(-command.pid, signal.SIGTERM)
    signal.signal(signal.SIGTERM, stop)
    signal.signal(signal.SIGINT, stop)
    code = command.wait()
    kill(-command.pid)
    if code != 0:
        session.show_logs()
    session.close()
    return code


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    commands = parser.add_subparsers(dest="what", required=True)
    run = commands.add_parser("run", help="COMMAND inside a new session; its exit code")
    run.add_argument("--wm", default="openbox", help="a window manager, or none")
    run.add_argument("--screen", default=DEFAULT_SCREEN)
    run.add_argument("command", nargs="+")
    window = commands.add_parser("window", help="print the id of a visible window, by title")
    window.add_argument("title", help="a regular expression (or with --class, a WM_CLASS)")
    window.add_argument("--class", dest="by_class", action="store_true")
    window.add_argument("--timeout", type=float, default=10)
    args = parser.parse_args()
    if args.what == "run":
        if args.command[0] == "--":
            args.command = args.command[1:]
        return run_in_session(args)

    s = Attached()
    found = (s.find_window(window_class=args.title, timeout=args.timeout) if args.by_class
             else s.find_window(args.title, timeout=args.timeout))
    if found:
        print(found)
    return 0 if found else 1


if __name__ == "__main__":
    sys.exit(main())
