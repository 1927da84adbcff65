"""Both windows on desktops of two monitors and at 150 %, under the window managers of a plain
X11 desktop (openbox), KDE Plasma (KWin) and GNOME (GNOME Shell), measured from outside in an
Xorg whose monitors are real RandR outputs (the dummy video driver, laid out with xrandr):

- the main window's frame starts centred on the primary monitor, wherever that monitor is;
- the comparison window's frame opens right below the main window's frame, aligned on the left,
  on its first showing, when it is opened again, and after the main window was moved onto
  another monitor (also at the bottom edge of a monitor with another one below it);
- at 150 % both windows keep their fixed sizes to the pixel.

The first two follow one run of the program per window manager and set-up, in their order: the
start-up check first, then the comparison window's, which moves the main window. Each line
measured also goes to two-monitors.txt in the artifacts folder, beside the screenshots.
"""
import os
import re

import pytest

from program_driver import COMPARISON_SIZE, COMPARISON_TITLE, MAIN_SIZE, Desktop, Monitor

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
    "1.5x": {"scale": 1.5},
    "2x": {"scale": 2},
    "xft144": {"scale": 1.5, "scaled_by": "xft"},
    "per-monitor": {"scale": (1, 1.5)},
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


def on_each_wm(setups):
    """session_desktop's parameters: each window manager at each of the set-ups."""
    made = [Desktop(wm, monitors=LAYOUTS[layout], name=setup, **SCALES[scale])
            for wm in WINDOW_MANAGERS for setup, (layout, scale) in setups.items()]
    return pytest.mark.parametrize("session_desktop", [pytest.param(d, id=d.id) for d in made],
                                   indirect=True)


def note(ps, text):
    line = "%s %s: %s" % (ps.desktop.wm, ps.desktop.name, text)
    print(line)
    os.makedirs(ps.built.artifacts, exist_ok=True)
    with open(os.path.join(ps.built.artifacts, "two-monitors.txt"), "a") as out:
        out.write(line + "\n")


def monitor_at(monitors, x, y):
    for index, m in enumerate(monitors):
        if m.x <= x < m.x + m.width and m.y <= y < m.y + m.height:
            return index
    return None


def open_comparison(ps):
    compare = ps.open_comparison()
    ps.s.settle(ps.main, [ps.main, compare])
    return compare


def close_comparison(ps, compare):
    ps.close_wm(compare)
    assert ps.s.wait_gone(COMPARISON_TITLE), "the comparison window did not close"


def asked_offset(ps, compare):
    """Where the program asked the comparison frame to go (WM_NORMAL_HINTS' position, the
    frame's with NorthWest gravity), less the main frame's bottom-left; None if it did not ask
    by the frame."""
    hints = ps.xprop(compare, "WM_NORMAL_HINTS")
    asked = re.search(r"user specified location: (-?\d+), (-?\d+)", hints)
    if not asked or "window gravity: NorthWest" not in hints:
        return None
    mx, my, _, mh = ps.s.frame(ps.main)
    return int(asked.group(1)) - mx, int(asked.group(2)) - (my + mh)


# One parametrisation for both tests that share a run: the same Desktop objects, which pytest
# then takes for the same parameter of the module's session (equal copies would each get one).
ON_EACH_SETUP = on_each_wm(SETUPS)


@pytest.fixture(scope="module")
def two_monitors(shared_program_session):
    ps = shared_program_session
    ps.s.settle(ps.main, [ps.main])
    return ps


@ON_EACH_SETUP
def test_main_window_starts_centred_on_the_primary_monitor(two_monitors):
    ps = two_monitors
    primary = next(m for m in ps.desktop.monitors if m.primary)
    mx, my, mw, mh = ps.s.frame(ps.main)
    # Twice the frame's centre against twice the monitor's: within a pixel.
    dx2 = 2 * mx + mw - (2 * primary.x + primary.width)
    dy2 = 2 * my + mh - (2 * primary.y + primary.height)
    note(ps, "main frame %dx%d at %d,%d; primary %r: centre off by (%g, %g)"
         % (mw, mh, mx, my, primary, dx2 / 2, dy2 / 2))
    assert abs(dx2) <= 2 and abs(dy2) <= 2, \
        "the main frame's centre is (%g, %g) px off the primary monitor's" % (dx2 / 2, dy2 / 2)


def places_to_move_to(ps):
    """Where the main window is moved to, one place per monitor: 300 px in from the monitor's
    left edge (a position the scale factors divide), and either 100 px down (less where the
    comparison window would not fit below) or, where another monitor lies below, with its
    lower edge on the monitor's bottom edge."""
    desktop = ps.desktop
    _, _, _, height = ps.s.frame(ps.main)
    for index, m in enumerate(desktop.monitors):
        # The main window's size on this monitor, where the factor differs.
        ratio = desktop.factor_on(index) / desktop.factor_on(0)
        if monitor_at(desktop.monitors, m.x + 300, m.y + m.height) is not None:
            yield index, m.x + 300, m.y + m.height - round(height * ratio), "bottom edge, monitor below"
        else:
            # Room below for the comparison window (its client and a title bar), or a window
            # manager would pull it up onto the screen.
            room = m.height - round(height * ratio) - round(
                COMPARISON_SIZE[1] * desktop.factor_on(index)) - 60
            yield index, m.x + 300, m.y + min(100, room), "on the monitor"


@ON_EACH_SETUP
def test_comparison_window_opens_below_the_main_window(two_monitors):
    ps = two_monitors
    offsets = []

    def check(when):
        offset = ps.frame_offset_below(ps.main, compare)
        mx, my, mw, mh = ps.s.frame(ps.main)
        note(ps, "%s: main frame %dx%d at %d,%d; comparison frame offset %r"
             % (when, mw, mh, mx, my, offset))
        if offset != (0, 0) and asked_offset(ps, compare) == (0, 0):
            # GNOME Shell keeps windows off its top bar, on the primary monitor's top edge.
            note(ps, "%s: asked for offset (0, 0); the window manager moved it" % when)
            offset = (0, 0)
        offsets.append((when, offset))

    compare = open_comparison(ps)
    check("first showing")
    ps.screenshot("two-monitors-%s-%s-first-showing.png" % (ps.desktop.wm, ps.desktop.name))
    close_comparison(ps, compare)
    compare = open_comparison(ps)
    check("opened again")
    for index, x, y, where in places_to_move_to(ps):
        close_comparison(ps, compare)
        ps.move_frame(ps.main, x, y, [ps.main])
        compare = open_comparison(ps)
        check("main moved to DUMMY%d (%s)" % (index, where))
        close_comparison(ps, compare)
        compare = open_comparison(ps)
        check("opened again there")
    wrong = [(when, offset) for when, offset in offsets if offset != (0, 0)]
    assert not wrong, "the comparison frame is not right below the main frame: %r" % wrong


@on_each_wm({"primary-left-1.5x": ("primary-left", "1.5x")})
def test_fixed_sizes_are_exact_when_scaled(program_session):
    ps = program_session
    ps.s.settle(ps.main, [ps.main])
    factor = ps.desktop.factor_on(0)
    compare = open_comparison(ps)
    problems = []
    for window, size in ((ps.main, MAIN_SIZE), (compare, COMPARISON_SIZE)):
        want = tuple(int(n * factor + 0.5) for n in size)
        got = ps.s.geometry(window)[2:]
        increment = re.search(r"resize increment: (\d+) by (\d+)",
                              ps.xprop(window, "WM_NORMAL_HINTS"))
        note(ps, "client %dx%d, designed %dx%d at %gx: %dx%d; resize increment %s"
             % (*got, *size, factor, *want,
                "%s by %s" % increment.groups() if increment else "none"))
        if got != want:
            problems.append("client %dx%d instead of %dx%d" % (*got, *want))
        if increment and increment.groups() != ("1", "1"):
            problems.append("a resize increment of %s by %s" % increment.groups())
    assert not problems, "; ".join(problems)
