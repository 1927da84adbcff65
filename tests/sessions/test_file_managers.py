"""The package's context-menu entries chosen as a user chooses them: Dolphin's service menu from
Dolphin's own context menu under KWin, with two files selected (one with a Chinese name); each
time one copy of the program, with a line for every file, checked against md5sum."""
import os
import shutil
import subprocess

import pytest

from program_driver import MAIN_TITLE, Desktop, result_line, wait_until

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
DATA = os.path.join(ROOT, "data")

# The accessibility bus runs, so that the test sees what a file manager has selected.
pytestmark = pytest.mark.program(started=False, accessibility=True)
SELECTED_ITEMS = os.path.join(ROOT, "tests", "tools", "SelectedItems.py")


def selected_items(ps, application):
    """The names of the items selected in `application`'s views, over AT-SPI."""
    run = subprocess.run(["/usr/bin/python3", SELECTED_ITEMS, application], env=ps.s.env,
                         capture_output=True, text=True, timeout=30)
    return sorted(run.stdout.splitlines())


def two_files(ps):
    """A file with a Chinese name and another, in a new folder; their paths."""
    folder = ps.new_folder("files")
    paths = []
    for name, content in (("中文 名.txt", "测试"), ("b.bin", "two")):
        paths.append(os.path.join(folder, name))
        with open(paths[-1], "w") as made:
            made.write(content)
    return paths


def installed(ps, *entries):
    """A data folder holding `entries` (source, folder under share/) as the package installs
    them."""
    share = ps.new_folder("share")
    for source, target in entries:
        os.makedirs(os.path.join(share, target), exist_ok=True)
        shutil.copy(os.path.join(DATA, source), os.path.join(share, target))
    return share


def expect_one_copy_with_lines(ps, paths, artifact):
    """One window of the program, whoever started it, holding a line for each of `paths` in
    some order (the file manager's); then it is closed."""
    ps.main = ps.s.find_window(MAIN_TITLE, timeout=30)
    if not ps.main:
        ps.screenshot(artifact)
    assert ps.main, "no main window (the screen is in %s)" % artifact
    expected = [result_line(path) for path in paths]
    lines = []

    def all_there():
        text = ps.copy_results()
        if text is not None:
            lines[:] = text.split("\n")
        return sorted(lines) == sorted(expected)
    wait_until(all_there, 20, interval=0.2)
    assert sorted(lines) == sorted(expected)
    running = ps.program_processes()
    assert len(running) == 1, "copies running: %s" % running


@pytest.mark.parametrize("session_desktop", [pytest.param(Desktop("kwin"), id="kwin")],
                         indirect=True)
def test_dolphin_service_menu_on_two_files_starts_one_copy_with_both_lines(program_session):
    ps = program_session
    paths = two_files(ps)
    share = installed(ps, ("kio/org.example.sumvane.desktop", "kio/servicemenus"))
    with open(ps.s.log_path("dolphin"), "wb") as log:
        # Opened on the folder with both files selected, as a user's ctrl+a leaves it.
        ps.s.popen(["dolphin", "--new-window", "--select", *paths],
                   env=ps.launcher_environment(share), stdout=log, stderr=subprocess.STDOUT)
    dolphin = ps.s.find_window(r" — Dolphin$", timeout=60)
    assert dolphin, "Dolphin's window did not appear"
    # The selection's context menu (the Menu key, as a right click on it opens it), once
    # Dolphin shows both selected and has handled all before; the package's entry is the one
    # above Properties.
    names = sorted(os.path.basename(path) for path in paths)
    assert wait_until(lambda: selected_items(ps, "dolphin") == names, 20), \
        "Dolphin has selected %s" % selected_items(ps, "dolphin")
    ps.s.x("xdotool", "windowactivate", "--sync", dolphin)
    assert ps.s.caught_up(dolphin), "Dolphin does not answer"
    ps.keys("Menu")
    assert ps.s.menu(timeout=5), "Dolphin's context menu did not open"
    ps.keys("Up", "Up", "Return")
    expect_one_copy_with_lines(ps, paths, "dolphin-service-menu.png")
