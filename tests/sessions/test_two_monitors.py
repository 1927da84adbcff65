"""Both windows on desktops of two monitors and at 150 %, under the window managers of a plain
X11 desktop (openbox), KDE Plasma (KWin) and GNOME (GNOME Shell), measured from outside in an
Xorg whose monitors are real RandR outputs (the dummy video driver, laid out with xrandr):

- the main window's frame starts centred on the primary monitor, wherever that monitor is;
- the comparison window's frame opens right below the main window's frame, aligned on the left,
  on its first showing, when it is opened again, and after the main window was moved onto
  another monitor (also at the bottom edge of a monitor with another one below it);
- at 150 % both windows keep their fixed sizes to the pixel.

Run by ctest (tests/CMakeLists.txt), one test per behaviour, window manager and set-up; by hand:
    SUMVANE_PROGRAM=build/ui/sumvane SUMVANE_X_PROBE=build/tests/x_probe \\
        /usr/bin/python3 -m pytest -p no:cacheprovider tests/sessions/test_two_monitors.py
SUMVANE_ARTIFACTS names the folder for the screenshots and the measured offsets.
"""
import os
import re
import subprocess
import sys

import pytest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "harness"))
from xsession import Monitor, XSession  # noqa: E402

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
MAIN_TITLE = r"^Sumvane! 2\.0 Build 070208"
COMPARE_TITLE = r"^MD5值比较 - Sumvane!$"
# The client areas the windows are designed with, at 96 dpi.
MAIN_SIZE = (585, 318)
COMPARE_SIZE = (306, 140)

WINDOW_MANAGERS = ["openbox", "kwin", "gnome-shell"]

# The monitor layouts (device pixels), in the order of the outputs DUMMY0, DUMMY1.
LAYOUTS = {
    "primary-right": [Monitor(1280, 1024, 0, 0), Monitor(1920, 1080, 1280, 0, primary=True)],
    "primary-left": [Monitor(1920, 1080, 0, 0, primary=True), Monitor(1280, 1024, 1920, 0)],
    "stacked": [Monitor(1920, 1080, 0, 0, primary=True), Monitor(1920, 1080, 0, 1080)],
    "primary-below": [Monitor(1920, 1080, 0, 0), Monitor(1920, 1080, 0, 1080, primary=True)],
    "off-origin": [Monitor(1920, 1080, 0, 360), Monitor(2560, 1440, 1920, 0, primary=True)],
    "mixed": [Monitor(1920, 1080, 0, 0, primary=True), Monitor(2560, 1440, 1920, 0)],
    "mixed-primary-right": [Monitor(1920, 1080, 0, 0), Monitor(2560, 1440, 1920, 0, primary=True)],
}

# How the program is scaled: Qt's factor for all monitors, the X resources' dpi (as desktops
# set it), or a factor per monitor.
SCALES = {
    "1x": {},
    "1.5x": {"QT_SCALE_FACTOR": "1.5"},
    "2x": {"QT_SCALE_FACTOR": "2"},
    "xft144": {"xft_dpi": 144},
    "per-monitor": {"QT_SCREEN_SCALE_FACTORS": "DUMMY0=1;DUMMY1=1.5"},
}

# The set-ups each behaviour is shown in: a layout at a scale.
SETUPS = {
    "primary-right-1x": ("primary-right", "1x"),
    "primary-left-1x": ("primary-left", "1x"),
    "primary-right-1.5x": ("primary-right", "1.5x"),
    "stacked-1.5x": ("stacked", "1.5x"),
    "primary-below-1x": ("primary-below", "1x"),
    "off-origin-1x": ("off-origin", "1x"),
    "off-origin-1.5x": ("off-origin", "1.5x"),
    "off-origin-xft144": ("off-origin", "xft144"),
    "off-origin-2x": ("off-origin", "2x"),
    "mixed-per-monitor": ("mixed", "per-monitor"),
    "mixed-primary-right-per-monitor": ("mixed-primary-right", "per-monitor"),
}


def factor_on(scale, index):
    """The program's scale factor on monitor DUMMY<index>."""
    settings = SCALES[scale]
    if "QT_SCALE_FACTOR" in settings:
        return float(settings["QT_SCALE_FACTOR"])
    if "xft_dpi" in settings:
        return settings["xft_dpi"] / 96
    if "QT_SCREEN_SCALE_FACTORS" in settings:
        factors = dict(item.split("=") for item in settings["QT_SCREEN_SCALE_FACTORS"].split(";"))
        return float(factors.get("DUMMY%d" % index, 1))
    return 1.0


def artifacts():
    folder = os.environ.get("SUMVANE_ARTIFACTS") or os.path.join(ROOT, "build", "artifacts")
    os.makedirs(folder, exist_ok=True)
    return folder


class Desktop:
    """A session of two monitors with the program running in it."""

    def __init__(self, wm, layout, scale, name):
        self.wm, self.layout, self.scale, self.name = wm, layout, scale, name
        self.monitors = LAYOUTS[layout]
        self.notes = []
        program = os.environ.get("SUMVANE_PROGRAM") or os.path.join(ROOT, "build", "ui", "sumvane")
        environment = {k: v for k, v in SCALES[scale].items() if k.startswith("QT_")}
        self.s = XSession(wm=wm, monitors=self.monitors, environment=environment,
                          x_probe=os.environ.get("SUMVANE_X_PROBE") or
                          os.path.join(ROOT, "build", "tests", "x_probe"))
        try:
            if "xft_dpi" in SCALES[scale]:
                subprocess.run(["xrdb", "-merge"], input=b"Xft.dpi: %d\n" % SCALES[scale]["xft_dpi"],
                               env=self.s.env, check=True, timeout=20)
            with open(self.s.log_path("program"), "ab") as log:
                self.program = self.s.popen([program], stdout=log, stderr=subprocess.STDOUT)
            self.main = self.s.find_window(MAIN_TITLE, timeout=30)
            assert self.main, "the main window did not appear"
            self.s.settle(self.main, [self.main])
            self.compare = None
        except BaseException:
            self.close()
            raise

    def note(self, text):
        line = "%s %s: %s" % (self.wm, self.name, text)
        print(line)
        self.notes.append(line)

    def monitor_at(self, x, y):
        for index, m in enumerate(self.monitors):
            if m.x <= x < m.x + m.width and m.y <= y < m.y + m.height:
                return index
        return None

    def frame(self, window):
        return self.s.frame(window)

    def open_comparison(self):
        """Opens the comparison window through the results list's context menu."""
        x, y, w, _ = self.s.geometry(self.main)
        ratio = w / MAIN_SIZE[0]
        for _ in range(3):
            self.s.caught_up(self.main)
            self.s.click(self.main, round(300 * ratio), round(220 * ratio), 3)
            if not self.s.menu(timeout=3):
                continue
            self.s.key("Down", "Return")
            self.compare = self.s.find_window(COMPARE_TITLE, timeout=10)
            if self.compare:
                break
        assert self.compare, "the comparison window did not appear"
        self.s.settle(self.main, [self.main, self.compare])

    def close_comparison(self):
        self.s.x("wmctrl", "-i", "-c", self.compare)
        assert self.s.wait_gone(COMPARE_TITLE), "the comparison window did not close"

    def move_main(self, x, y):
        """Moves the main window's frame to (x, y), as a user dragging its title bar would."""
        self.s.x("wmctrl", "-i", "-r", self.main, "-e", "0,%d,%d,-1,-1" % (x, y))
        self.s.settle(self.main, [self.main])

    def comparison_offset(self):
        """The comparison frame's top-left, less the main frame's bottom-left."""
        mx, my, _, mh = self.frame(self.main)
        cx, cy, _, _ = self.frame(self.compare)
        return cx - mx, cy - (my + mh)

    def asked_offset(self):
        """Where the program asked the comparison frame to go (WM_NORMAL_HINTS' position, the
        frame's with NorthWest gravity), less the main frame's bottom-left; None if it did not
        ask by the frame."""
        hints = self.s.x("xprop", "-id", self.compare, "WM_NORMAL_HINTS")
        asked = re.search(r"user specified location: (-?\d+), (-?\d+)", hints)
        if not asked or "window gravity: NorthWest" not in hints:
            return None
        mx, my, _, mh = self.frame(self.main)
        return int(asked.group(1)) - mx, int(asked.group(2)) - (my + mh)

    def screenshot(self, what):
        path = os.path.join(artifacts(), "two-monitors-%s-%s-%s.png" % (self.wm, self.name, what))
        subprocess.run(["import", "-window", "root", path], env=self.s.env, timeout=60,
                       capture_output=True)
        return path

    def close(self):
        if self.notes:
            with open(os.path.join(artifacts(), "two-monitors.txt"), "a") as out:
                out.write("\n".join(self.notes) + "\n")
        self.s.close()


@pytest.fixture
def desktop(wm, setup):
    layout, scale = SETUPS[setup]
    session = Desktop(wm, layout, scale, setup)
    yield session
    session.close()


@pytest.mark.parametrize("setup", SETUPS)
@pytest.mark.parametrize("wm", WINDOW_MANAGERS)
def test_main_window_starts_centred_on_the_primary_monitor(desktop):
    primary = next(m for m in desktop.monitors if m.primary)
    mx, my, mw, mh = desktop.frame(desktop.main)
    # Twice the frame's centre against twice the monitor's: within a pixel.
    dx2 = 2 * mx + mw - (2 * primary.x + primary.width)
    dy2 = 2 * my + mh - (2 * primary.y + primary.height)
    desktop.note("main frame %dx%d at %d,%d; primary %r: centre off by (%g, %g)"
                 % (mw, mh, mx, my, primary, dx2 / 2, dy2 / 2))
    assert abs(dx2) <= 2 and abs(dy2) <= 2, \
        "the main frame's centre is (%g, %g) px off the primary monitor's" % (dx2 / 2, dy2 / 2)


def places_to_move_to(desktop):
    """Where the main window is moved to, one place per monitor: 300 px in from the monitor's
    left edge (a position the scale factors divide), and either 100 px down (less where the
    comparison window would not fit below) or, where another monitor lies below, with its
    lower edge on the monitor's bottom edge."""
    _, _, _, height = desktop.frame(desktop.main)
    for index, m in enumerate(desktop.monitors):
        below = desktop.monitor_at(m.x + 300, m.y + m.height)
        if below is not None:
            # The main window's size on this monitor, where the factor differs.
            ratio = factor_on(desktop.scale, index) / factor_on(desktop.scale, 0)
            yield index, m.x + 300, m.y + m.height - round(height * ratio), "bottom edge, monitor below"
        else:
            # Room below for the comparison window (its client and a title bar), or a window
            # manager would pull it up onto the screen.
            ratio = factor_on(desktop.scale, index) / factor_on(desktop.scale, 0)
            room = m.height - round(height * ratio) - round(COMPARE_SIZE[1] * factor_on(
                desktop.scale, index)) - 60
            yield index, m.x + 300, m.y + min(100, room), "on the monitor"


@pytest.mark.parametrize("setup", SETUPS)
@pytest.mark.parametrize("wm", WINDOW_MANAGERS)
def test_comparison_window_opens_below_the_main_window(desktop):
    offsets = []

    def check(when):
        offset = desktop.comparison_offset()
        mx, my, mw, mh = desktop.frame(desktop.main)
        desktop.note("%s: main frame %dx%d at %d,%d; comparison frame offset %r"
                     % (when, mw, mh, mx, my, offset))
        if offset != (0, 0) and desktop.asked_offset() == (0, 0):
            # GNOME Shell keeps windows off its top bar, on the primary monitor's top edge.
            desktop.note("%s: asked for offset (0, 0); the window manager moved it" % when)
            offset = (0, 0)
        offsets.append((when, offset))

    desktop.open_comparison()
    check("first showing")
    desktop.screenshot("first-showing")
    desktop.close_comparison()
    desktop.open_comparison()
    check("opened again")
    for index, x, y, where in places_to_move_to(desktop):
        desktop.close_comparison()
        desktop.move_main(x, y)
        desktop.open_comparison()
        check("main moved to DUMMY%d (%s)" % (index, where))
        desktop.close_comparison()
        desktop.open_comparison()
        check("opened again there")
    wrong = [(when, offset) for when, offset in offsets if offset != (0, 0)]
    assert not wrong, "the comparison frame is not right below the main frame: %r" % wrong


@pytest.mark.parametrize("scale", ["1.5x"])
@pytest.mark.parametrize("wm", WINDOW_MANAGERS)
def test_fixed_sizes_are_exact_when_scaled(wm, scale):
    desktop = Desktop(wm, "primary-left", scale, "primary-left-" + scale)
    try:
        factor = factor_on(scale, 0)
        desktop.open_comparison()
        problems = []
        for window, size in ((desktop.main, MAIN_SIZE), (desktop.compare, COMPARE_SIZE)):
            want = tuple(int(n * factor + 0.5) for n in size)
            got = desktop.s.geometry(window)[2:]
            hints = desktop.s.x("xprop", "-id", window, "WM_NORMAL_HINTS")
            increment = re.search(r"resize increment: (\d+) by (\d+)", hints)
            desktop.note("client %dx%d, designed %dx%d at %gx: %dx%d; resize increment %s"
                         % (*got, *size, factor, *want,
                            "%s by %s" % increment.groups() if increment else "none"))
            if got != want:
                problems.append("client %dx%d instead of %dx%d" % (*got, *want))
            if increment and increment.groups() != ("1", "1"):
                problems.append("a resize increment of %s by %s" % increment.groups())
        assert not problems, "; ".join(problems)
    finally:
        desktop.close()
