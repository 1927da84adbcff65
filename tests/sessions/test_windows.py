"""The two windows as each window manager shows them, measured from outside: the main window's
frame centred on the whole screen, the comparison window's frame right below the main window's on
every showing (the first one included, after the main window was moved too, and not moved again
while it stays open) and shown soon after the menu choice, both keeping their fixed sizes and
staying on top, and the title-bar functions each allows. The desktops whose window managers differ
most also run at twice the size (QT_SCALE_FACTOR 2, on a screen twice as large), and KDE Plasma's
Wayland session, the program on its XWayland, at 100, 125, 150 and 200 % (a screen that much
larger) with X11 programs scaling themselves. Leaves a screenshot of both windows in the artifacts
folder.

The tests follow one run of the program per desktop, in their order; each brings the windows to
the state it needs, so that one alone runs too (`-k`)."""
import re
import time

import pytest

from program_driver import COMPARISON_SIZE, COMPARISON_TITLE, BOX_TITLE, FIRST_VALUE_FIELD, \
    COMPARE_BUTTON, MAIN_SIZE, RESULTS_LIST, Desktop, desktops

# KDE Plasma's Wayland session too, with X11 programs scaling themselves at the output's scale
# (kwinrc's [Xwayland] Scale, and Xft.dpi beside it, as Plasma sets them).
PLASMA_WAYLAND = [pytest.param(Desktop(compositor="kwin", scale=scale, scaled_by="xft",
                                       name="wayland-%gx" % scale), id="kwin.wayland-%gx" % scale)
                  for scale in (1, 1.25, 1.5, 2)]

pytestmark = pytest.mark.parametrize(
    "session_desktop", desktops("openbox", "xfwm4", "kwin", "mutter", "gnome-shell",
                                ("kwin", 2), ("gnome-shell", 2)) + PLASMA_WAYLAND, indirect=True)

# How long the menu choice takes to show the comparison window, on the quickest of the showings
# (each figure includes starting xdotool, 20-30 ms): the goal is 80 ms, met on an idle machine
# under every window manager here; the test fails only past 200 ms, what a window waiting for a
# window manager's answer that never comes adds to every showing, so that a busy machine does not
# fail it. That wait is checked exactly: no frame request goes to a window manager that does not
# answer one.
SHOW_GOAL_MS = 80
SHOW_LIMIT_MS = 200


class PlacedWindows:
    """The program's two windows under one window manager, and what the showings measured."""

    def __init__(self, ps):
        self.ps = ps
        self.s = ps.s
        self.wm = ps.desktop.wm
        self.main = ps.main
        self.compare = None
        self.shown_times = []
        self.frame_requests = []
        self.answers_frame_requests = re.search(
            r"\b_NET_REQUEST_FRAME_EXTENTS\b", self.s.x("xprop", "-root", "_NET_SUPPORTED")) is not None

    def say(self, text):
        print("%s: %s" % (self.ps.desktop.id, text))

    def open_comparison(self):
        """Opens (or brings back) the comparison window through the results list's context menu.
        When it was hidden, returns the time in ms from the menu choice (Return on its item) to
        the window's appearing on the screen (its map, or its frame's)."""
        was_hidden = not (self.compare and self.ps.viewable(self.compare))
        maps_path = self.s.log_path("maps")
        probe = [None]
        chosen = [0]

        def watch_maps():
            with open(maps_path, "w") as maps:
                probe[0] = self.s.popen([self.s.x_probe, "maps", *filter(None, [self.compare])],
                                        stdout=maps)
            assert self.s.wait_line(maps_path, "^ready", 2), "x_probe did not start"
            chosen[0] = time.time_ns()

        def stop_watching():
            if probe[0] and probe[0].poll() is None:
                probe[0].terminate()
                probe[0].wait()
        compare = self.ps.choose_from_context_menu(
            self.main, *RESULTS_LIST, 1, lambda: self.s.find_window(COMPARISON_TITLE, timeout=0),
            before_choice=watch_maps, after_miss=stop_watching)
        assert compare, "the comparison window did not appear"
        shown_ms = None
        if was_hidden:
            mapped = self.s.wait_line(maps_path, r"^map (\d+)", 2)
            stop_watching()
            assert mapped, "x_probe saw no window mapped after the menu choice"
            shown_ms = (int(mapped.group(1)) - chosen[0]) // 1000000
        stop_watching()
        with open(maps_path) as maps:
            self.frame_requests += [line for line in maps if line.startswith("request")]
        self.compare = compare
        self.s.settle(self.main, [self.main, compare])
        return shown_ms

    def note_shown_time(self, shown_ms, when):
        self.say("comparison window shown %s ms after the menu choice (%s)" % (shown_ms, when))
        if shown_ms is not None:
            self.shown_times.append(shown_ms)

    def ensure_comparison_open(self):
        if not (self.compare and self.ps.viewable(self.compare)):
            self.open_comparison()

    def close_comparison(self):
        if self.compare and self.ps.viewable(self.compare):
            self.ps.close_wm(self.compare)
            assert self.s.wait_gone(COMPARISON_TITLE), "the comparison window did not close"

    def offset(self):
        """The comparison window's frame offset from the main window's frame bottom-left."""
        return self.ps.frame_offset_below(self.main, self.compare)

    def reopen_below(self, when):
        """Opens the comparison window afresh and checks that its frame is right below the main
        window's."""
        self.close_comparison()
        shown_ms = self.open_comparison()
        offset = self.offset()
        self.say("comparison window, %s: offset %s" % (when, offset))
        self.note_shown_time(shown_ms, when)
        assert offset == (0, 0), "%s: off by %s" % (when, offset)
        wrong = self.wrong_sizes(when)
        assert not wrong, "; ".join(wrong)

    def wrong_sizes(self, when):
        """What is wrong with the client sizes of the windows shown: [] when both are their
        designed sizes scaled as Qt scales them (rounded half up)."""
        wrong = []
        scale = self.ps.desktop.scale
        for window, size in ((self.main, MAIN_SIZE), (self.compare, COMPARISON_SIZE)):
            want = tuple(int(n * scale + 0.5) for n in size)
            got = self.s.geometry(window)[2:]
            self.say("%s: client %dx%d, designed %dx%d at %gx: %dx%d" % (when, *got, *size, scale,
                                                                        *want))
            if got != want:
                wrong.append("%s: client %dx%d instead of %dx%d" % (when, *got, *want))
        return wrong

    def move_main(self, x, y):
        """Moves the main window's frame (or client area, by its gravity) to (x, y), and waits for
        the frames of the windows shown to settle."""
        shown = [w for w in (self.main, self.compare) if w and self.ps.viewable(w)]
        self.ps.move_frame(self.main, x, y, shown)

    def gravity(self, window):
        """How the window asks to be placed: "NorthWest" (by its frame) or "Static" (by its
        client area)."""
        found = re.search(r"window gravity: (\w+)", self.ps.xprop(window, "WM_NORMAL_HINTS"))
        return found.group(1) if found else ""


@pytest.fixture(scope="module")
def windows(shared_program_session):
    shared_program_session.s.settle(shared_program_session.main, [shared_program_session.main])
    return PlacedWindows(shared_program_session)


def test_main_window_frame_centred_on_screen(windows):
    sw, sh = windows.ps.screen_size()
    # The screen's work area, where panels leave one (GNOME Shell's top bar): only reported.
    work_area = windows.s.x("xprop", "-root", "_NET_WORKAREA", check=False).partition("= ")[2]
    mx, my, mw, mh = windows.s.frame(windows.main)
    # Centred within 1 px: twice the frame's centre against twice the screen's.
    dx2, dy2 = 2 * mx + mw - sw, 2 * my + mh - sh
    windows.say("main frame %d x %d at (%d, %d) on the screen %d x %d (work area: %s): centre off "
                "by (%d/2, %d/2)" % (mw, mh, mx, my, sw, sh,
                                     " ".join(work_area.replace(",", "").split()[:4]) or "none",
                                     dx2, dy2))
    assert -2 <= dx2 <= 2 and -2 <= dy2 <= 2, "the main window's frame is not centred"


def test_comparison_window_below_main_on_first_showing(windows, session_desktop):
    windows.close_comparison()
    shown_ms = windows.open_comparison()
    offset = windows.offset()
    windows.say("comparison window, first showing: offset %s" % (offset,))
    windows.ps.screenshot("windows-%s.png" % session_desktop.id)
    windows.note_shown_time(shown_ms, "first showing")
    assert offset == (0, 0), "first showing: the comparison window's frame is off by %s" % (offset,)


def test_both_windows_keep_their_fixed_sizes(windows):
    windows.ensure_comparison_open()
    wrong = windows.wrong_sizes("first showing")
    assert not wrong, "; ".join(wrong)


def test_both_windows_stay_on_top(windows):
    windows.ensure_comparison_open()
    for window in (windows.main, windows.compare):
        assert "_NET_WM_STATE_ABOVE" in windows.ps.state(window), \
            "window %s does not stay on top" % window


def test_comparison_window_below_main_after_close_and_reopen(windows):
    windows.reopen_below("after a close and reopen")


def test_open_comparison_window_not_moved_when_main_moves_and_item_is_chosen_again(windows):
    windows.ensure_comparison_open()
    before = windows.s.frame(windows.compare)[:2]
    windows.move_main(60, 40)
    windows.open_comparison()
    after = windows.s.frame(windows.compare)[:2]
    windows.say("chosen again while open, after the main window moved: %s -> %s" % (before, after))
    assert after == before, "the open comparison window was moved"


def test_comparison_window_below_main_after_main_moved(windows):
    windows.move_main(60, 40)
    windows.reopen_below("after the main window moved")


def test_typing_into_comparison_window_reaches_its_field(windows):
    # Under openbox it is a toolbar window, which must still take the keyboard.
    windows.ensure_comparison_open()
    windows.ps.click(windows.compare, *FIRST_VALUE_FIELD)
    windows.ps.type("D41D8CD98F00B204E9800998ECF8427E")
    windows.ps.click(windows.compare, *COMPARE_BUTTON)
    box = windows.s.find_window(BOX_TITLE)
    assert box, "no comparison result box"
    title = windows.ps.title(box)
    windows.ps.answer(box)
    assert windows.s.wait_gone(BOX_TITLE), "the comparison result box did not close"
    assert title == "比较结果：×", "typed into the comparison window: box %s" % title


def expect_actions(windows, window, name, allowed, not_allowed):
    for action in allowed:
        assert windows.ps.allows(window, action), "the %s window does not allow %s" % (name, action)
    for action in not_allowed:
        assert not windows.ps.allows(window, action), "the %s window allows %s (%s)" % (
            name, action, windows.ps.xprop(window, "_NET_WM_WINDOW_TYPE", "_NET_WM_ALLOWED_ACTIONS"))


def test_main_window_title_bar_minimises_and_closes_only(windows):
    expect_actions(windows, windows.main, "main", ["MINIMIZE", "CLOSE"],
                   ["MAXIMIZE_HORZ", "MAXIMIZE_VERT", "RESIZE"])


def test_comparison_window_title_bar_closes_only(windows):
    windows.ensure_comparison_open()
    expect_actions(windows, windows.compare, "comparison", ["CLOSE"],
                   ["MINIMIZE", "MAXIMIZE_HORZ", "MAXIMIZE_VERT", "RESIZE"])
    if windows.wm == "openbox":
        expect_actions(windows, windows.compare, "comparison", [], ["FULLSCREEN"])


def test_full_screen_where_offered_is_undone_at_once(windows):
    # openbox offers it for the main window (it does for every normal window) and xfwm4 for both
    # (for every window).
    windows.ensure_comparison_open()
    for window in (windows.main, windows.compare):
        if not windows.ps.allows(window, "FULLSCREEN"):
            continue
        size = windows.ps.client_size(window)
        windows.s.x("wmctrl", "-i", "-r", window, "-b", "add,fullscreen")
        windows.s.settle(windows.main, [window])
        after = windows.ps.client_size(window)
        windows.say("full screen offered for window %s; after the request: %s (was %s)" %
                    (window, after, size))
        assert after == size, "window %s went full screen: %s" % (window, after)
        assert "FULLSCREEN" not in windows.ps.state(window), "window %s stays full screen" % window
    for action in ("MINIMIZE", "CLOSE", "MAXIMIZE_HORZ", "MAXIMIZE_VERT", "RESIZE", "FULLSCREEN"):
        windows.say("%s: main %s, comparison %s" % (
            action, "yes" if windows.ps.allows(windows.main, action) else "no",
            "yes" if windows.ps.allows(windows.compare, action) else "no"))


def test_comparison_window_asks_for_place_below_main_at_screen_bottom(windows):
    # Nothing in the program keeps the comparison window on the screen: with the main window's
    # lower edge at the bottom of the screen, it asks for the place below, off the screen. Every
    # window manager tried keeps a new window on the screen, though: where it put it is only
    # reported.
    windows.close_comparison()
    _, sh = windows.ps.screen_size()
    mx, my, mw, mh = windows.s.frame(windows.main)
    client_y = windows.s.geometry(windows.main)[1]
    # The position is the frame's or the client area's, by the window's gravity.
    frame_top = sh - mh
    if windows.gravity(windows.main) != "NorthWest":
        frame_top = sh - mh + client_y - my
    windows.move_main(60, frame_top)
    mx, my, mw, mh = windows.s.frame(windows.main)
    shown_ms = windows.open_comparison()
    offset = windows.offset()
    cx, cy = windows.s.geometry(windows.compare)[:2]
    fx, fy = windows.s.frame(windows.compare)[:2]
    hints = windows.ps.xprop(windows.compare, "WM_NORMAL_HINTS")
    found = re.search(r"user specified location: (-?\d+), (-?\d+)", hints)
    assert found, "the comparison window asked for no position: %s" % hints
    asked_x, asked_y = map(int, found.groups())
    if windows.gravity(windows.compare) == "NorthWest":
        asked = (asked_x - mx, asked_y - my - mh)
    else:
        asked = (asked_x - (cx - fx) - mx, asked_y - (cy - fy) - my - mh)
    windows.note_shown_time(shown_ms, "at the bottom of the screen")
    windows.say("main frame's lower edge at %d of %d: the comparison window asked for offset %s, "
                "the window manager put it at %s" % (my + mh, sh, asked, offset))
    assert asked == (0, 0), "at the bottom of the screen: asked for %s" % (asked,)


def test_comparison_window_shown_soon_after_menu_choice(windows):
    if not windows.shown_times:
        windows.reopen_below("timed")
    quickest = min(windows.shown_times)
    verdict = ("within the goal of %d ms" % SHOW_GOAL_MS if quickest <= SHOW_GOAL_MS else
               "over the goal of %d ms (a busy machine?)" % SHOW_GOAL_MS)
    windows.say("comparison window shown after %s ms; quickest %d ms, %s" % (
        " ".join(map(str, windows.shown_times)), quickest, verdict))
    assert quickest <= SHOW_LIMIT_MS, "the comparison window is shown %d ms after the choice" % quickest


def test_no_frame_request_to_window_manager_that_never_answers_one(windows):
    if not windows.shown_times:
        windows.reopen_below("watched for frame requests")
    requests = len(windows.frame_requests)
    windows.say("answers frame requests: %s; the comparison window sent %d" % (
        "yes" if windows.answers_frame_requests else "no", requests))
    assert windows.answers_frame_requests or requests == 0, \
        "%d frame requests sent to a window manager that never answers them" % requests


def test_closing_main_window_ends_program(windows):
    windows.ps.close_and_expect_exit(windows.main, 5, "after closing")
