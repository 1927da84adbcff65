"""GNOME Files' extension (data/nautilus/sumvane.py) as GNOME Files calls it, with the program's
desktop entry installed: its items for a selection, and what choosing "verify" starts."""
import importlib.util
import os
import time

import pytest

gi = pytest.importorskip("gi")
gi.require_version("Nautilus", "4.0")
from gi.repository import Gio  # noqa: E402

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))


class Selected:
    """A selected file as GNOME Files hands it to an extension."""

    def __init__(self, path):
        self.path = path

    def get_location(self):
        return Gio.File.new_for_path(self.path)

    def is_directory(self):
        return os.path.isdir(self.path)


@pytest.fixture(scope="module")
def installed(tmp_path_factory):
    """The program's entry installed, its program a stand-in that notes its arguments in the
    file it returns. One for all the tests: GLib reads the installed entries once a process."""
    root = tmp_path_factory.mktemp("installed")
    program = root / "sumvane"
    program.write_text('#!/bin/sh\nprintf "%%s\\n" "$@" > "%s/arguments"\n' % root)
    program.chmod(0o755)
    applications = root / "share" / "applications"
    applications.mkdir(parents=True)
    entry = open(os.path.join(ROOT, "data", "org.example.sumvane.desktop")).read()
    (applications / "org.example.sumvane.desktop").write_text(
        entry.replace("Exec=sumvane", "Exec=%s" % program))
    os.environ["XDG_DATA_DIRS"] = str(root / "share")
    os.environ["XDG_DATA_HOME"] = str(root / "home")
    return root / "arguments"


@pytest.fixture
def extension(installed):
    if installed.exists():
        installed.unlink()
    found = importlib.util.spec_from_file_location(
        "sumvane_extension", os.path.join(ROOT, "data", "nautilus", "sumvane.py"))
    module = importlib.util.module_from_spec(found)
    found.loader.exec_module(module)
    return module.SumvaneMenu()


def files(tmp_path, *names):
    made = []
    for name in names:
        (tmp_path / name).write_bytes(b"")
        made.append(Selected(str(tmp_path / name)))
    return made


@pytest.mark.parametrize("names", [("payload.iso.md5",), ("MD5SUMS",), ("A.MD5", "md5sums")])
def test_checksum_files_are_offered_verify_which_starts_a_check(extension, installed, tmp_path,
                                                                names):
    selected = files(tmp_path, *names)
    items = extension.get_file_items(selected)
    assert [item.props.name for item in items] == ["SumvaneMenu::digest", "SumvaneMenu::check"]
    items[1].activate()
    arguments = installed
    deadline = time.monotonic() + 10
    while not arguments.exists() and time.monotonic() < deadline:
        time.sleep(0.05)
    assert arguments.read_text().splitlines() == ["--check", *(f.path for f in selected)]


@pytest.mark.parametrize("names", [("payload.iso",), ("a.md5", "payload.iso"), ("md5.txt",)])
def test_other_files_are_offered_the_digest_alone(extension, tmp_path, names):
    items = extension.get_file_items(files(tmp_path, *names))
    assert [item.props.name for item in items] == ["SumvaneMenu::digest"]
