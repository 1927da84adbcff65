"""GNOME's default session: the program as an XWayland client of mutter on Wayland, taking files
dropped from a native Wayland program through mutter's bridge between Wayland's and X11's
drag-and-drop. mutter runs headless with one virtual monitor; the pointer and the keyboard are
driven through mutter's remote-desktop D-Bus interface (a remote-desktop session, a screen-cast
session linked to it that records the monitor, then pointer and key events on that stream), as
a remote-desktop client or an input method would. That needs a session bus and PipeWire.

The drag source is tests' drag_source, a Qt program, on Qt's Wayland platform. Three files, one
with a Chinese name, are dropped; the results list, copied through the clipboard, must hold one
line per file, in drop order, with md5sum's digest.

Run by ctest (tests/CMakeLists.txt); by hand:
    SUMVANE_PROGRAM=build/ui/sumvane SUMVANE_DRAG_SOURCE=build/tests/drag_source \\
        /usr/bin/python3 -m pytest -p no:cacheprovider tests/sessions/test_gnome_wayland_drop.py
"""
import glob
import os
import re
import subprocess
import sys
import tempfile

import pytest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "harness"))
from xsession import MARK, SessionError, XSession, end_with_parent, wait_until  # noqa: E402

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
MAIN_TITLE = r"^Sumvane! 2\.0 Build 070208"
MONITOR = (1280, 800)
BTN_LEFT = 0x110  # evdev's code, as the remote-desktop interface takes buttons
KEYSYMS = {"ctrl": 0xFFE3, "a": 0x61, "c": 0x63}
RD = "org.gnome.Mutter.RemoteDesktop"
SC = "org.gnome.Mutter.ScreenCast"


def built(variable, *path):
    return os.environ.get(variable) or os.path.join(ROOT, "build", *path)


class WaylandDesktop(XSession):
    """mutter as GNOME's Wayland compositor, headless, with XWayland, PipeWire and a private
    session bus, in a scratch folder of its own; and its remote-desktop input. The harness's
    session, with mutter's XWayland for its X server."""

    def __init__(self):
        self.work = tempfile.mkdtemp(prefix="sumvane-wayland-")
        self.procs = []
        self.wm = "mutter"
        self.x_probe = None
        env = {k: v for k, v in os.environ.items()
               if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XAUTHORITY",
                            "DBUS_SESSION_BUS_ADDRESS")}
        for name in ("home", "config", "cache", "runtime"):
            os.makedirs(self.path(name), mode=0o700)
        env.update(HOME=self.path("home"), XDG_CONFIG_HOME=self.path("config"),
                   XDG_CACHE_HOME=self.path("cache"), XDG_RUNTIME_DIR=self.path("runtime"))
        env[MARK] = self.work
        self.env = env
        try:
            env["DBUS_SESSION_BUS_ADDRESS"] = self.start_bus()
            self.daemon("pipewire", ["pipewire"])
            if not wait_until(lambda: os.path.exists(self.path("runtime", "pipewire-0")), 10):
                raise SessionError("PipeWire did not start")
            self.daemon("wireplumber", ["wireplumber"])
            env["WAYLAND_DISPLAY"] = "sumvane-wayland"
            self.daemon("mutter", ["mutter", "--wayland", "--headless", "--virtual-monitor",
                                   "%dx%d" % MONITOR, "--wayland-display", env["WAYLAND_DISPLAY"],
                                   "--sm-disable"])
            found = wait_until(lambda: re.search(r"Using public X11 display (:\d+)",
                                                 self.log("mutter")), 30)
            if not found:
                raise SessionError("mutter started no XWayland")
            env["DISPLAY"] = found.group(1)
            auth = glob.glob(self.path("runtime", ".mutter-Xwaylandauth.*"))
            if auth:
                env["XAUTHORITY"] = auth[0]
            self.input = RemoteInput(env["DBUS_SESSION_BUS_ADDRESS"])
        except BaseException:
            self.show_logs()
            self.close()
            raise

    def path(self, *parts):
        return os.path.join(self.work, *parts)

    def log(self, name):
        try:
            with open(self.log_path(name), errors="replace") as text:
                return text.read()
        except OSError:
            return ""


class RemoteInput:
    """Pointer and keyboard through org.gnome.Mutter.RemoteDesktop: a remote-desktop session, a
    screen-cast session linked to it by its id that records the monitor, both started; absolute
    pointer positions are in that stream's (the monitor's) coordinates."""

    def __init__(self, address):
        import dbus  # python3-dbus
        self.bus = dbus.bus.BusConnection(address)

        def ready():
            try:
                self.bus.get_object(RD, "/org/gnome/Mutter/RemoteDesktop")
                return self.bus.name_has_owner(RD) and self.bus.name_has_owner(SC)
            except dbus.DBusException:
                return False
        if not wait_until(ready, 20):
            raise SessionError("mutter's remote-desktop interface is not on the bus")
        desktop = self.bus.get_object(RD, "/org/gnome/Mutter/RemoteDesktop")
        session_path = desktop.CreateSession(dbus_interface=RD)
        self.session = dbus.Interface(self.bus.get_object(RD, session_path), RD + ".Session")
        session_id = self.bus.get_object(RD, session_path).Get(
            RD + ".Session", "SessionId", dbus_interface="org.freedesktop.DBus.Properties")
        cast = self.bus.get_object(SC, "/org/gnome/Mutter/ScreenCast")
        cast_path = cast.CreateSession({"remote-desktop-session-id": session_id},
                                       dbus_interface=SC)
        cast_session = dbus.Interface(self.bus.get_object(SC, cast_path), SC + ".Session")
        self.stream = cast_session.RecordMonitor("", {})
        self.session.Start()
        self.dbus = dbus

    def move(self, x, y):
        self.session.NotifyPointerMotionAbsolute(self.stream, self.dbus.Double(x),
                                                 self.dbus.Double(y))

    def button(self, pressed):
        self.session.NotifyPointerButton(self.dbus.Int32(BTN_LEFT), self.dbus.Boolean(pressed))

    def click(self, x, y):
        self.move(x, y)
        self.button(True)
        self.button(False)

    def keys(self, *names):
        """Presses the keys in order, then releases them in reverse: a chord."""
        for name in names:
            self.session.NotifyKeyboardKeysym(self.dbus.UInt32(KEYSYMS[name]), True)
        for name in reversed(names):
            self.session.NotifyKeyboardKeysym(self.dbus.UInt32(KEYSYMS[name]), False)


@pytest.fixture
def wayland_desktop(compositor):
    assert compositor == "mutter"
    desktop = WaylandDesktop()
    yield desktop
    desktop.close()


def md5_line(path):
    digest = subprocess.run(["md5sum", path], capture_output=True, check=True).stdout.split()[0]
    return digest.decode().upper() + "   " + path


def drag_from_wayland_source(desktop, paths, target_x, target_y):
    """Drags `paths` from a Wayland drag_source onto the point, as a hand would; the source's
    verdict."""
    source_log = desktop.path("drag.log")
    env = dict(desktop.env, QT_QPA_PLATFORM="wayland", QT_WAYLAND_DISABLE_WINDOWDECORATION="1")
    env.pop("DISPLAY")
    with open(source_log, "ab") as log:
        source = subprocess.Popen([built("SUMVANE_DRAG_SOURCE", "tests", "drag_source"), "--tell",
                                   *paths], env=env, stdout=log, stderr=subprocess.STDOUT,
                                  preexec_fn=end_with_parent)
    desktop.procs.append(source)

    def said(pattern, timeout=5):
        return wait_until(lambda: re.search(pattern, desktop.log("drag"), re.M), timeout, 0.02)
    # mutter places the source where it finds room, which a Wayland client cannot ask or learn:
    # the press goes to points over the screen until one lands on it.
    wait_until(lambda: "wl_" in desktop.log("drag") or source.poll() is not None, 1)
    started = None
    for _ in range(20):  # it takes a moment to appear
        for x, y in [(60, 60)] + [(gx, gy) for gy in range(60, MONITOR[1], 120)
                                  for gx in range(60, MONITOR[0], 120)]:
            if target_x - 400 < x < target_x + 400 and target_y - 250 < y < target_y + 250:
                continue  # the program's window
            desktop.input.move(x, y)
            desktop.input.button(True)
            started = said("^dragging", timeout=0.3)
            if started:
                break
            desktop.input.button(False)
        if started:
            break
    if not started:
        return "the drag did not start"
    for step in range(1, 9):
        desktop.input.move(x + (target_x - x) * step / 8, y + (target_y - y) * step / 8)
        said("^target accepts", timeout=0.1)
    # The release drops only where the target has said it takes the drop; the bridge asks the
    # X11 side on motion, so the pointer keeps moving over the target until it has.
    for step in range(40):
        if said("^target accepts", timeout=0.1):
            break
        desktop.input.move(target_x + step % 2, target_y)
    desktop.input.button(False)
    verdict = said(r"^drop \w+")
    return verdict.group(0) if verdict else "no drop"


@pytest.mark.parametrize("compositor", ["mutter"])
def test_files_dropped_from_a_wayland_program_are_digested(wayland_desktop):
    desktop = wayland_desktop
    files = desktop.path("files")
    os.makedirs(files)
    paths = []
    for name, content in (("a.txt", b"alpha"), ("测试文件.bin", bytes(range(256)) * 40),
                          ("empty", b"")):
        paths.append(os.path.join(files, name))
        with open(paths[-1], "wb") as out:
            out.write(content)
    with open(desktop.path("program.log"), "ab") as log:
        desktop.procs.append(subprocess.Popen(
            [built("SUMVANE_PROGRAM", "ui", "sumvane")], env=dict(desktop.env, XDG_SESSION_TYPE="wayland"),
            stdout=log, stderr=subprocess.STDOUT, preexec_fn=end_with_parent))
    main = desktop.find_window(MAIN_TITLE, timeout=30)
    assert main, "the main window did not appear on XWayland"
    x, y, width, height = desktop.geometry(main)
    # Onto the results list, the middle of the window's lower half.
    target = (x + width // 2, y + height * 220 // 318)
    verdict = drag_from_wayland_source(desktop, paths, *target)
    assert verdict == "drop accepted", verdict + "\n" + desktop.log("drag")

    want = "\n".join(md5_line(p) for p in paths)
    copied = [""]

    def lines_copied():
        desktop.input.click(*target)
        desktop.input.keys("ctrl", "a")
        desktop.input.keys("ctrl", "c")
        copied[0] = (desktop.clipboard_bytes() or b"").decode("utf-8", errors="replace").rstrip("\n")
        return copied[0] == want
    assert wait_until(lines_copied, 15, interval=0.3), \
        "the results list holds:\n%s\nnot:\n%s" % (copied[0], want)
