"""The main window as the X server and openbox see it: its title (also the legacy WM_NAME that
older window lists read, in the program's locale as in a UTF-8 one), its client size, its
stay-on-top state, its fixed size and title-bar functions; closing it as its close button does
ends the program with exit code 0 and no word of aborted threads. Leaves a screenshot in the
artifacts folder."""
import re
import subprocess

import pytest

from program_driver import EXPECTED_TITLE

# The shared run is in the C locale; the test under GBK has a run of its own.
pytestmark = pytest.mark.program(locale="C")


def legacy_name(ps, window, locale):
    """WM_NAME as xprop decodes it under `locale`, converted from that locale's charset to UTF-8."""
    out = subprocess.run(["xprop", "-id", window, "WM_NAME"], env=dict(ps.s.env, LC_ALL=locale),
                         capture_output=True).stdout
    found = re.search(rb'= "(.*)"$', out, re.M)
    return found.group(1).decode(locale.partition(".")[2], errors="replace") if found else ""


@pytest.mark.program(locale="zh_CN.GBK")
def test_legacy_title_reads_right_under_gbk_locale_and_close_exits_cleanly(program_session):
    ps = program_session
    assert legacy_name(ps, ps.main, "zh_CN.UTF-8") == EXPECTED_TITLE, \
        "under zh_CN.GBK, WM_NAME reads as %s in UTF-8" % legacy_name(ps, ps.main, "zh_CN.UTF-8")
    assert legacy_name(ps, ps.main, "zh_CN.GBK") == EXPECTED_TITLE, \
        "under zh_CN.GBK, WM_NAME reads as %s" % legacy_name(ps, ps.main, "zh_CN.GBK")
    ps.close_and_expect_exit(ps.main, 5, "after closing (under zh_CN.GBK)")


@pytest.fixture(scope="module")
def main_window(shared_program_session):
    """The program in the C locale, its main window framed and painted (and photographed)."""
    ps = shared_program_session
    ps.s.settle(ps.main, [ps.main])
    ps.screenshot("smoke-screenshot.png")
    return ps


def test_legacy_title_reads_right_in_utf8_under_c_locale(main_window):
    name = legacy_name(main_window, main_window.main, "zh_CN.UTF-8")
    assert name == EXPECTED_TITLE, "under C, WM_NAME reads as %s in UTF-8" % name


def test_title(main_window):
    title = main_window.title(main_window.main)
    assert title == EXPECTED_TITLE, "unexpected title: %s" % title


def test_client_size_is_585_by_318(main_window):
    size = main_window.client_size(main_window.main)
    assert size == "585x318", "client size is %s, not 585x318" % size


def test_kept_on_top(main_window):
    assert "_NET_WM_STATE_ABOVE" in main_window.state(main_window.main), "not kept on top"


def test_not_resizable(main_window):
    hints = main_window.xprop(main_window.main, "WM_NORMAL_HINTS")
    assert "minimum size: 585 by 318" in hints and "maximum size: 585 by 318" in hints, \
        "resizable: %s" % hints


def test_title_bar_functions_minimise_and_close_without_maximise(main_window):
    # Motif hints: functions without maximise (0x10), with minimise (0x08) and close (0x20).
    hints = main_window.xprop(main_window.main, "_MOTIF_WM_HINTS")
    functions = int(re.split(r"[=,]", hints)[2].strip(), 0)
    assert functions & 0x10 == 0 and functions & 0x28 == 0x28, \
        "title-bar functions %d: want minimise and close, no maximise" % functions


def test_closing_ends_program_cleanly(main_window):
    main_window.close_and_expect_exit(main_window.main, 5, "after closing")
    assert not re.search(r"abort|destroyed while thread", main_window.program.log(), re.I), \
        "printed about aborted threads"
