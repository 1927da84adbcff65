"""GNOME's default session: the program as an XWayland client of mutter on Wayland, taking files
dropped from a native Wayland program through mutter's bridge between Wayland's and X11's
drag-and-drop. mutter runs headless with one virtual monitor; the pointer and the keyboard are
driven through mutter's remote-desktop D-Bus interface (a remote-desktop session, a screen-cast
session linked to it that records the monitor, then pointer and key events on that stream), as
a remote-desktop client or an input method would. That needs a session bus and PipeWire.

The drag source is tests' drag_source, a Qt program, on Qt's Wayland platform. Three files, one
with a Chinese name, are dropped; the results list, copied through the clipboard, must hold one
line per file, in drop order, with md5sum's digest.

The session is the harness's Wayland session of mutter (Desktop(compositor="mutter")); the
remote-desktop input and the Wayland drag are this test's own.
"""
import os
import subprocess

import pytest

from program_driver import Desktop, result_line, wait_until
from xsession import SessionError

MONITOR = (1280, 800)
BTN_LEFT = 0x110  # evdev's code, as the remote-desktop interface takes buttons
KEYSYMS = {"ctrl": 0xFFE3, "a": 0x61, "c": 0x63}
RD = "org.gnome.Mutter.RemoteDesktop"
SC = "org.gnome.Mutter.ScreenCast"


@pytest.fixture(scope="module")
def session_desktop():
    return Desktop(compositor="mutter", screen="%dx%dx24" % MONITOR)


# As GNOME's Wayland session starts it.
pytestmark = pytest.mark.program(env={"XDG_SESSION_TYPE": "wayland"})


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


def drag_from_wayland_source(ps, remote, paths, target_x, target_y):
    """Drags `paths` from a Wayland drag_source onto the point, as a hand would; the source's
    verdict."""
    source_log = ps.s.log_path("drag")
    env = dict(ps.s.env, QT_QPA_PLATFORM="wayland", QT_WAYLAND_DISABLE_WINDOWDECORATION="1")
    env.pop("DISPLAY")
    with open(source_log, "ab") as log:
        source = ps.s.popen([ps.built.drag_source, "--tell", *paths], env=env, stdout=log,
                            stderr=subprocess.STDOUT)

    def said(pattern, timeout=5):
        return ps.s.wait_line(source_log, pattern, timeout)
    # mutter places the source where it finds room, which a Wayland client cannot ask or learn:
    # the press goes to points over the screen until one lands on it.
    wait_until(lambda: said("wl_", 0) or source.poll() is not None, 1)
    started = None
    for _ in range(20):  # it takes a moment to appear
        for x, y in [(60, 60)] + [(gx, gy) for gy in range(60, MONITOR[1], 120)
                                  for gx in range(60, MONITOR[0], 120)]:
            if target_x - 400 < x < target_x + 400 and target_y - 250 < y < target_y + 250:
                continue  # the program's window
            remote.move(x, y)
            remote.button(True)
            started = said("^dragging", timeout=0.3)
            if started:
                break
            remote.button(False)
        if started:
            break
    if not started:
        return "the drag did not start"
    for step in range(1, 9):
        remote.move(x + (target_x - x) * step / 8, y + (target_y - y) * step / 8)
        said("^target accepts", timeout=0.1)
    # The release drops only where the target has said it takes the drop; the bridge asks the
    # X11 side on motion, so the pointer keeps moving over the target until it has.
    for step in range(40):
        if said("^target accepts", timeout=0.1):
            break
        remote.move(target_x + step % 2, target_y)
    remote.button(False)
    verdict = said(r"^drop \w+")
    return verdict.group(0) if verdict else "no drop"


def test_files_dropped_from_a_wayland_program_are_digested(program_session):
    ps = program_session
    remote = RemoteInput(ps.s.env["DBUS_SESSION_BUS_ADDRESS"])
    files = os.path.join(ps.work, "files")
    os.makedirs(files)
    paths = []
    for name, content in (("a.txt", b"alpha"), ("测试文件.bin", bytes(range(256)) * 40),
                          ("empty", b"")):
        paths.append(os.path.join(files, name))
        with open(paths[-1], "wb") as out:
            out.write(content)
    x, y, width, height = ps.s.geometry(ps.main)
    # Onto the results list, the middle of the window's lower half.
    target = (x + width // 2, y + height * 220 // 318)
    verdict = drag_from_wayland_source(ps, remote, paths, *target)
    with open(ps.s.log_path("drag"), errors="replace") as log:
        assert verdict == "drop accepted", verdict + "\n" + log.read()

    want = "\n".join(result_line(p) for p in paths)
    copied = [""]

    def lines_copied():
        remote.click(*target)
        remote.keys("ctrl", "a")
        remote.keys("ctrl", "c")
        copied[0] = ps.clipboard_text()
        return copied[0] == want
    assert wait_until(lines_copied, 15, interval=0.3), \
        "the results list holds:\n%s\nnot:\n%s" % (copied[0], want)
