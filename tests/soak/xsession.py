"""A private X session for driving the real program from outside: Xvfb, a session bus, openbox,
scratch folders for the toolkit, and the ways a user acts on windows (xdotool, wmctrl, xclip)."""
import os
import re
import shutil
import subprocess
import tempfile
import threading
import time

SCREEN = (1280, 1024)


class XSession:
    def __init__(self, locale):
        self.work = tempfile.mkdtemp(prefix="sumvane-soak-")
        self.procs = []
        self.bus_pid = None
        self.private = [os.path.join(self.work, name) for name in ("home", "config", "cache", "runtime")]
        for folder in self.private:
            os.makedirs(folder, mode=0o700)
        env = dict(os.environ)
        for name in ("QT_QPA_PLATFORM", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "LANGUAGE"):
            env.pop(name, None)
        home, config, cache, runtime = self.private
        env.update(HOME=home, XDG_CONFIG_HOME=config, XDG_CACHE_HOME=cache, XDG_RUNTIME_DIR=runtime,
                   LC_ALL="C.UTF-8")
        # The program runs in `locale`; the tools always in UTF-8, as the titles are matched.
        self.program_locale = locale
        # The helpers of a sanitized build (drag source, probe) would report the toolkit's
        # leaks when they end; the program itself never runs its exit handlers.
        env["ASAN_OPTIONS"] = "detect_leaks=0"
        self.env = env
        env["DISPLAY"] = ":" + self._start_xvfb()
        # A private bus: without one libdbus may launch a lasting bus of its own, writing files.
        bus = subprocess.run(["dbus-daemon", "--session", "--fork", "--print-address=1",
                              "--print-pid=1"], env=env, capture_output=True, text=True, check=True)
        address, pid = bus.stdout.split("\n")[:2]
        env["DBUS_SESSION_BUS_ADDRESS"] = address
        self.bus_pid = int(pid)
        with open(os.path.join(self.work, "openbox.log"), "wb") as wm_log:
            self.popen(["openbox"], stdout=wm_log, stderr=subprocess.STDOUT)
        deadline = time.time() + 10
        while time.time() < deadline:
            out = subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env=env,
                                 capture_output=True, text=True).stdout
            if "window id" in out:
                break
            time.sleep(0.1)
        else:
            raise RuntimeError("openbox did not start")
        time.sleep(0.3)

    def _start_xvfb(self):
        # Another X server starting at the same moment can take the number this one picked.
        log_path = os.path.join(self.work, "xvfb.log")
        for _ in range(5):
            read_fd, write_fd = os.pipe()
            with open(log_path, "ab") as log:
                xvfb = subprocess.Popen(
                    ["Xvfb", "-displayfd", str(write_fd), "-noreset", "-screen", "0", "%dx%dx24" % SCREEN,
                     "-nolisten", "tcp"], pass_fds=[write_fd], stdout=log, stderr=log)
            os.close(write_fd)
            number = os.read(read_fd, 64).decode().strip()
            os.close(read_fd)
            deadline = time.time() + 10
            while number and xvfb.poll() is None and time.time() < deadline:
                if subprocess.run(["xdpyinfo", "-display", ":" + number],
                                  capture_output=True).returncode == 0:
                    self.procs.append(xvfb)
                    return number
                time.sleep(0.2)
            xvfb.kill()
            xvfb.wait()
            time.sleep(0.5)
        raise RuntimeError("Xvfb did not start:\n" + open(log_path, errors="replace").read()[-2000:])

    def close(self):
        for proc in reversed(self.procs):
            if proc.poll() is None:
                proc.terminate()  # Xvfb then removes its lock file
                try:
                    proc.wait(timeout=5)
                except subprocess.TimeoutExpired:
                    proc.kill()
                    proc.wait()
        if self.bus_pid:
            try:
                os.kill(self.bus_pid, 9)
            except OSError:
                pass
        shutil.rmtree(self.work, ignore_errors=True)

    def popen(self, args, **kwargs):
        proc = subprocess.Popen(args, **dict(dict(env=self.env), **kwargs))
        self.procs.append(proc)
        return proc

    def x(self, *args, timeout=20, check=True):
        result = subprocess.run(args, env=self.env, capture_output=True, timeout=timeout)
        if check and result.returncode != 0:
            raise RuntimeError("%s failed: %s" % (" ".join(args), result.stderr.decode(errors="replace")))
        return result.stdout.decode(errors="replace")

    def name(self, window):
        """A window's title as the window manager shows it: _NET_WM_NAME, in UTF-8. (WM_NAME is
        no help: Qt fills it in the locale's multibyte form, from UTF-8, garbled in GBK.)"""
        out = subprocess.run(["xprop", "-id", window, "-notype", "_NET_WM_NAME"], env=self.env,
                             capture_output=True, timeout=20).stdout.decode("utf-8", errors="replace")
        found = re.match(r'_NET_WM_NAME = "(.*)"\s*$', out, re.S)
        return found.group(1).replace('\\"', '"') if found else ""

    def find_window(self, title, timeout=10.0, besides=()):
        """The id of a visible window whose title matches `title`, other than those in
        `besides`, or None."""
        deadline = time.time() + timeout
        while True:
            result = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "."],
                                    env=self.env, capture_output=True, text=True, timeout=20)
            for window in result.stdout.split():
                if window not in besides and re.search(title, self.name(window)):
                    return window
            if time.time() > deadline:
                return None
            time.sleep(0.05)

    def visible(self, title):
        return self.find_window(title, timeout=0) is not None

    def wait_gone(self, title, timeout=5.0):
        deadline = time.time() + timeout
        while self.visible(title):
            if time.time() > deadline:
                return False
            time.sleep(0.05)
        return True

    def geometry(self, window):
        """The client area's absolute (x, y, width, height)."""
        info = self.x("xwininfo", "-id", window)
        values = [int(re.search(pattern + r":\s+(-?\d+)", info).group(1)) for pattern in
                  ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height")]
        return tuple(values)

    def click(self, window, x, y, button=1):
        ox, oy, _, _ = self.geometry(window)
        # No --sync: it waits for a motion event, and there is none when the pointer is there.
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

    def clipboard(self):
        result = subprocess.run(["xclip", "-o", "-selection", "clipboard", "-target", "UTF8_STRING"],
                                env=self.env, capture_output=True, timeout=30)
        return result.stdout.decode("utf-8", errors="strict") if result.returncode == 0 else None


class Probe:
    """x_probe ping: each round trip in µs, collected on a thread. x_probe gives up on an answer
    after a second and reports that second; runs of such give how long the program was deaf."""

    UNANSWERED_US = 1000000

    def __init__(self, session, x_probe, window, interval_ms):
        self.proc = session.popen([x_probe, "ping", window, str(interval_ms)],
                                  stdout=subprocess.PIPE, text=True)
        self.lock = threading.Lock()
        self.round_trips = []
        self.times = []
        self.unanswered_run = 0
        self.longest_unanswered_run = 0
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.proc.stdout:
            parts = line.split()
            if len(parts) == 2 and parts[0] == "ping":
                us = int(parts[1])
                with self.lock:
                    self.round_trips.append(us)
                    self.times.append(time.time())
                    self.unanswered_run = self.unanswered_run + 1 if us >= self.UNANSWERED_US else 0
                    self.longest_unanswered_run = max(self.longest_unanswered_run,
                                                      self.unanswered_run)

    def deaf_seconds(self):
        """The longest time, in whole seconds, that the program answered no ping."""
        with self.lock:
            return self.longest_unanswered_run

    def values(self):
        with self.lock:
            return list(self.round_trips)

    def late(self, over_us):
        """(time answered, µs) of each answer later than `over_us`."""
        with self.lock:
            return [(t, us) for t, us in zip(self.times, self.round_trips) if us > over_us]

    def stop(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
