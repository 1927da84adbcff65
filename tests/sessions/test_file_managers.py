"""The package's context-menu entries chosen as a user chooses them, from the file manager's own
context menu with two files selected (one with a Chinese name): Dolphin's service menu under
KWin, GNOME Files' extension under GNOME Shell; each time one copy of the program, with a line
for every file, checked against md5sum."""
import os
import shutil
import subprocess

import pytest

from program_driver import MAIN_TITLE, Desktop, result_line, wait_until

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
DATA = os.path.join(ROOT, "data")

# The accessibility bus runs, so that the test sees what a file manager has selected.
pytestmark = pytest.mark.program(started=False, accessibility=True)
VIEW_ITEMS = os.path.join(ROOT, "tests", "tools", "ViewItems.py")


def view_items(ps, application):
    """The items in `application`'s views and menus, over AT-SPI: (selected, name) each."""
    run = subprocess.run(["/usr/bin/python3", VIEW_ITEMS, application], env=ps.s.env,
                         capture_output=True, text=True, timeout=30)
    return [(line.startswith("selected "), line.split(" ", 1)[1])
            for line in run.stdout.splitlines()]


def wait_selected(ps, application, count):
    """Whether `count` of `application`'s items are selected within 20 s."""
    def selected_count():
        return sum(selected for selected, _ in view_items(ps, application))
    return wait_until(lambda: selected_count() == count, 20)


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


def choose_second_last_item(ps, file_manager, menu_open):
    """Opens the selection's context menu with the Menu key (as a right click on it does) and,
    once `menu_open()` holds, chooses the item above the last (Properties) with the keyboard."""
    ps.keys("Menu")
    assert wait_until(menu_open, 10), "%s's context menu did not open" % file_manager
    ps.keys("Up", "Up", "Return")


def expect_one_copy_with_lines(ps, paths, artifact):
    """One window of the program, whoever started it, holding a line for each of `paths` in
    some order (the file manager's)."""
    ps.main = ps.s.find_window(MAIN_TITLE, timeout=30)
    if not ps.main:
        ps.screenshot(artifact)
    assert ps.main, "no main window (the screen is in %s)" % artifact
    expected = sorted(result_line(path) for path in paths)
    # Waited for as the list shows it, then copied once through the program's own menu.
    wait_until(lambda: sorted(ps.list_text().split("\n")) == expected, 20, interval=0.2)
    copied = ps.copy_results()
    assert sorted((copied or "").split("\n")) == expected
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
    # Dolphin shows both selected (over AT-SPI) and has handled all before; the package's entry
    # is the one above Properties.
    assert wait_selected(ps, "dolphin", 2), "Dolphin shows %s" % view_items(ps, "dolphin")
    ps.s.x("xdotool", "windowactivate", "--sync", dolphin)
    assert ps.s.caught_up(dolphin), "Dolphin does not answer"
    # Qt 5's menus are not seen over AT-SPI: the menu is there once its window is.
    choose_second_last_item(ps, "Dolphin", lambda: ps.s.menu(timeout=0))
    expect_one_copy_with_lines(ps, paths, "dolphin-service-menu.png")


@pytest.mark.parametrize("session_desktop",
                         [pytest.param(Desktop("gnome-shell"), id="gnome-shell")], indirect=True)
@pytest.mark.parametrize("locale, label", [("C.UTF-8", "MD5 digests with Sumvane!"),
                                           ("zh_CN.UTF-8", "用 Sumvane! 计算 MD5 值")],
                         ids=["english", "chinese"])
def test_gnome_files_extension_on_two_files_starts_one_copy_with_both_lines(program_session,
                                                                            locale, label):
    ps = program_session
    paths = two_files(ps)
    # The extension and the desktop entry it launches, where nautilus-python and GIO find them.
    share = installed(ps, ("nautilus/sumvane.py", "nautilus-python/extensions"),
                      ("org.example.sumvane.desktop", "applications"))
    with open(ps.s.log_path("nautilus"), "wb") as log:
        ps.s.popen(["nautilus", "--new-window", os.path.dirname(paths[0])],
                   env=dict(ps.launcher_environment(share), LC_ALL=locale), stdout=log,
                   stderr=subprocess.STDOUT)
    files = ps.s.find_window(window_class="nautilus", timeout=60)
    assert files, "GNOME Files' window did not appear"
    # A click on the view's empty part gives it the keyboard, ctrl+a selects both files; then
    # the selection's context menu, where the extension's entry is the one above Properties.
    ps.s.x("xdotool", "windowactivate", "--sync", files)
    names = {os.path.basename(path) for path in paths}
    listed = wait_until(
        lambda: names <= {name for _, name in view_items(ps, "org.gnome.Nautilus")}, 20)
    assert listed and ps.s.caught_up(files), "GNOME Files does not show the files"
    x, y, width, height = ps.s.geometry(files)
    ps.s.x("xdotool", "mousemove", "--sync", str(x + width * 6 // 10), str(y + height * 6 // 10),
           "click", "1")
    ps.keys("ctrl+a")
    assert wait_selected(ps, "org.gnome.Nautilus", 2), \
        "GNOME Files shows %s" % view_items(ps, "org.gnome.Nautilus")
    assert ps.s.caught_up(files), "GNOME Files does not answer"
    # Open once the entry is seen over AT-SPI, with its label in the session's language.
    def entry_shown():
        return label in {name for _, name in view_items(ps, "org.gnome.Nautilus")}
    choose_second_last_item(ps, "GNOME Files", entry_shown)
    expect_one_copy_with_lines(ps, paths, "gnome-files-extension.png")
