"""GNOME Files' context-menu entry for the selected files: one Sumvane! window for all of them,
started through the program's desktop entry as Open With starts it. GNOME Files 43 takes such
entries only from extensions (nautilus-python)."""
from gi.repository import Gio, GLib, GObject, Nautilus

ENTRY = "org.example.sumvane.desktop"


def label():
    chinese = any(name.startswith("zh_CN") for name in GLib.get_language_names())
    return "用 Sumvane! 计算 MD5 值" if chinese else "MD5 digests with Sumvane!"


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
        return [item]
