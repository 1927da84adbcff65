"""The real program on a Wayland desktop (weston), with QT_QPA_PLATFORM unset and Qt's Wayland
plugin installed: with XWayland it comes up as an X11 client there (fixed in size, its comparison
window asking for a position: weston's shell places X11 windows itself and has no stay-on-top, so
the positions are only reported); without XWayland it starts as a Wayland client, shows its
window (seen in the Wayland protocol log) and ends at once on a TERM, with exit code 0.

Weston runs on its X11 backend inside the session's Xvfb (no window manager, a screen larger than
weston's window, so that the pointer can enter it from outside), because only that gives it a
pointer and a keyboard for xdotool: its headless backend has none, and XWayland aborts on fake
input."""
import os
import re
import signal
import subprocess

import pytest

from program_driver import COMPARISON_TITLE, MAIN_TITLE, Desktop, wait_until


@pytest.fixture(scope="module")
def session_desktop():
    return Desktop("none", screen="1280x900x24")


# The program starts as a Wayland session would start it, once weston runs.
pytestmark = pytest.mark.program(started=False)

# Weston follows the pointer only once it has seen it enter its window, and passes each motion on
# to XWayland in its own time, which nothing outside it shows: a right click that comes too early
# opens no menu. Five tries of the whole gesture, each slower than a hand.
WESTON_TRIES = 5


def start_weston(ps, socket, *options):
    """weston with `options` on the Wayland socket `socket`; the path of its log."""
    log = os.path.join(ps.work, "weston-%s.log" % socket)
    ps.s.popen(["weston", "--use-pixman", "--socket=" + socket, "--width=1024", "--height=768",
                "--log=" + log, *options], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    assert wait_until(lambda: os.path.exists(os.path.join(ps.s.env["XDG_RUNTIME_DIR"], socket)), 5), \
        "weston did not start"
    return log


class OnXWayland:
    def __init__(self, ps, display):
        self.ps = ps
        self.outer = ps.s.env["DISPLAY"]
        # The tools look at XWayland's display; the pointer and keys go to weston's window.
        ps.s.env["DISPLAY"] = display
        self.display = display

    def outer_xdotool(self, *args):
        subprocess.run(["xdotool", *args], env=dict(self.ps.s.env, DISPLAY=self.outer),
                       capture_output=True, timeout=20)


@pytest.fixture(scope="module")
def on_xwayland(shared_program_session):
    ps = shared_program_session
    log = start_weston(ps, "sumvane-xwayland", "--backend=x11-backend.so", "--xwayland")
    found = ps.s.wait_line(log, r"xserver listening on display (:\d+)")
    assert found, "XWayland did not start"
    xwayland = OnXWayland(ps, found.group(1))
    # As a Wayland session sets it; Qt alone would then take its Wayland plugin.
    ps.start(env={"WAYLAND_DISPLAY": "sumvane-xwayland", "XDG_SESSION_TYPE": "wayland"},
             wait_for_window=False)
    ps.main = ps.s.find_window(MAIN_TITLE)
    assert ps.main, "the main window did not appear on XWayland (display %s)" % found.group(1)
    yield xwayland
    xwayland.outer_xdotool("key", "alt+F4")


def test_under_xwayland_runs_as_fixed_size_x11_client(on_xwayland):
    ps = on_xwayland.ps
    size = ps.client_size(ps.main)
    assert size == "585x318", "client size is %s, not 585x318" % size
    assert "maximum size: 585 by 318" in ps.xprop(ps.main, "WM_NORMAL_HINTS"), "resizable"
    main_x, main_y = ps.s.geometry(ps.main)[:2]
    state = ps.state(ps.main).partition("=")[2].strip()
    print("an X11 client on XWayland %s; weston put the main window at %d,%d (_NET_WM_STATE as "
          "weston's window manager left it: %s)" % (on_xwayland.display, main_x, main_y,
                                                    state or "empty"))


def test_under_xwayland_comparison_window_asks_for_a_position(on_xwayland):
    # Weston shows XWayland's windows where their X11 positions are, so a pointer moved over
    # weston's own window reaches them there. The context menu's first item opens it.
    ps = on_xwayland.ps
    main_x, main_y = ps.s.geometry(ps.main)[:2]
    compare = None
    ps.s.caught_up(ps.main)
    for _ in range(WESTON_TRIES):
        on_xwayland.outer_xdotool(
            "mousemove", "1200", "850", "sleep", "0.2",
            "mousemove", str(main_x + 290), str(main_y + 210), "sleep", "0.2",
            "mousemove", str(main_x + 300), str(main_y + 220), "sleep", "0.2", "click", "1",
            "sleep", "0.2", "click", "3")
        if not ps.s.menu(timeout=3):
            continue
        on_xwayland.outer_xdotool("key", "Down", "Return")
        compare = ps.s.find_window(COMPARISON_TITLE, timeout=3)
        if compare:
            break
    assert compare, "the comparison window did not appear"
    # Qt takes the main window's frame from the X11 window tree, which weston's window manager
    # builds with shadows and changes while it maps the window, so the request is reported, not
    # checked, like weston's placement.
    found = re.search(r"user specified location: (.*)", ps.xprop(compare, "WM_NORMAL_HINTS"))
    assert found, "the comparison window asked for no position"
    compare_x, compare_y = ps.s.geometry(compare)[:2]
    print("the comparison window asked for %s; weston put it at %d,%d" % (
        found.group(1), compare_x, compare_y))


def test_without_xwayland_runs_as_wayland_client_and_ends_on_term(program_session):
    ps = program_session
    start_weston(ps, "sumvane-wayland", "--backend=headless-backend.so")
    ps.start(env={"DISPLAY": None, "WAYLAND_DISPLAY": "sumvane-wayland",
                  "XDG_SESSION_TYPE": "wayland", "WAYLAND_DEBUG": "client"}, wait_for_window=False)
    # The window is there once it has a title and a first buffer on its surface.
    log = ps.program.log_path
    assert ps.s.wait_line(log, r'xdg_toplevel@[0-9]*\.set_title\("Sumvane! 2\.0 Build 070208', 10) \
        and ps.s.wait_line(log, r"wl_surface@[0-9]*\.attach\(wl_buffer", 10), \
        "no window appeared as a Wayland client"
    assert ps.program.running(), "the program ended"
    ps.program.proc.send_signal(signal.SIGTERM)
    ps.expect_exit(1, "after TERM (\"timeout\": still running after 1 s)")
    print("a Wayland client without XWayland; its window appeared; after TERM, exit code 0")
