"""GNOME Files' context-menu entry for the selected files: one Sumvane! window for all of them,
started through the program's desktop entry as Open With starts it; and, where every one of them
is a checksum file (*.md5, MD5SUMS), one that checks the files they list (sumvane --check).
GNOME Files 43 takes such entries only from extensions (nautilus-python)."""
import fnmatch

from gi.repository import Gio, GLib, GObject, Nautilus

ENTRY = "org.example.sumvane.desktop"


def label():
    chinese = any(name.startswith("zh_CN") for name in GLib.get_language_names())
    return "用 Sumvane! 计算 MD5 值" if chinese else "MD5 digests with Sumvane!"


def check_label():
    chinese = any(name.startswith("zh_CN") for name in GLib.get_language_names())
    return "用 Sumvane! 校验 MD5 值" if chinese else "Verify with Sumvane!"


# Debian 12's shared MIME database has no type for checksum files: they are known by name.
CHECKSUM_NAMES = ("*.md5", "md5sums")


def is_checksum_file(location):
    name = location.get_basename().lower()
    return any(fnmatch.fnmatchcase(name, pattern) for pattern in CHECKSUM_NAMES)


def check(app, locations):
    """sumvane --check with the checksum files, the program found as the desktop entry names it."""
    Gio.Subprocess.new([app.get_executable(), "--check", *(f.get_path() for f in locations)],
                       Gio.SubprocessFlags.NONE)


def local_files(files):
    """The files' locations, in the order given, if every one is a file (not a folder) with a
    local path; otherwise None."""
    locations = []
    for info in files:
        location = info.get_location()
        if info.is_directory() or location is None or location.get_path() is None:
            return None
        locations.append(location)
    return locations or None


def program_entry():
    """The program's desktop entry, or None where it is not installed."""
    try:
        return Gio.DesktopAppInfo.new(ENTRY)
    except TypeError:  # PyGObject's answer to a constructor's NULL
        return None


class SumvaneMenu(GObject.GObject, Nautilus.MenuProvider):
    def get_file_items(self, *args):
        # nautilus-python 4 passes the files alone; earlier versions passed the window first.
        locations = local_files(args[-1])
        app = program_entry() if locations else None
        if app is None:
            return []
        item = Nautilus.MenuItem(name="SumvaneMenu::digest", label=label(), icon="sumvane")
        item.connect("activate", lambda _item: app.launch(locations, None))
        items = [item]
        if all(is_checksum_file(location) for location in locations):
            verify = Nautilus.MenuItem(name="SumvaneMenu::check", label=check_label(),
                                       icon="sumvane")
            verify.connect("activate", lambda _item: check(app, locations))
            items.append(verify)
        return items
