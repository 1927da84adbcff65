"""The real program started with arguments under openbox, as a shell user or a launcher starts it:
the files it names are one drop (their lines in argument order, folders, FIFOs and missing files
passed over without a stop), its options answer on the terminal without a window; and GIO's
launcher, as GNOME Files, Nemo and Thunar open files with it, starts one copy for all the files
selected."""
import os
import subprocess
import urllib.parse

import pytest

from program_driver import MAIN_TITLE

pytestmark = pytest.mark.program(started=False)

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))


def regular(folder, name, content):
    path = os.path.join(os.fsencode(folder), os.fsencode(name) if isinstance(name, str) else name)
    with open(path, "wb") as made:
        made.write(content)
    return path


def shown(path):
    """A path as the results list shows it (in a UTF-8 locale, or GBK for GBK names)."""
    if isinstance(path, bytes):
        try:
            return path.decode()
        except UnicodeDecodeError:
            return path.decode("gbk")
    return path


def line_for(path):
    """The path's result line, from md5sum of its bytes (read from its standard input, since
    md5sum's own line would hold a name that is not UTF-8)."""
    with open(path, "rb") as content:
        digest = subprocess.run(["md5sum"], stdin=content, capture_output=True, check=True,
                                timeout=60).stdout[:32].decode().upper()
    return "%s   %s" % (digest, shown(path))


# Each case: (arguments, folder to start in, paths whose lines are expected in order, locale),
# made from a fresh folder `f` of the session.
def order(f):
    a, b, c = (regular(f, name, name.encode() * 3) for name in ("a", "b", "c"))
    return [b, a, c, b], None, [b, a, c, b], None


def chinese_name(f):
    named = regular(f, "中文 名称.txt", "测试".encode())
    return [named], None, [named], "zh_CN.UTF-8"


def name_not_utf8(f):
    # "中文" in GBK: no UTF-8 decoder keeps these bytes.
    named = regular(f, b"\xd6\xd0\xce\xc4.gbk", b"gbk")
    return [named], None, [named], "zh_CN.GBK"


def name_with_spaces(f):
    named = regular(f, " two  spaces .txt ", b"spaces")
    return [named], None, [named], None


def relative_paths(f):
    os.mkdir(os.path.join(f, "sub"))
    r, s = regular(f, "sub/r.txt", b"r"), regular(f, "s.txt", b"s")
    return ["sub/r.txt", "./s.txt"], f, [r, s], None


def file_urls(f):
    u, v = regular(f, "u v.txt", b"u"), regular(f, "w.txt", b"w")
    return (["file://" + urllib.parse.quote(os.fsdecode(u)),
             "file://localhost" + os.fsdecode(v)], None, [u, v], None)


def not_regular_files(f):
    # A FIFO that no one writes would block an open for good; a folder and a missing file
    # cannot be read: none gives a line or holds up the file behind it.
    a, b = regular(f, "a", b"a"), regular(f, "b", b"b")
    fifo = os.path.join(f, "fifo")
    os.mkfifo(fifo)
    return [a, fifo, f, os.path.join(f, "missing"), "/dev/zero", b], None, [a, b], None


def double_dash(f):
    dashed, helped = regular(f, "-dash", b"-"), regular(f, "--help", b"help")
    return ["--", "-dash", "--help"], f, [dashed, helped], None


FILE_CASES = {
    "argument_order": order,
    "chinese_name": chinese_name,
    "name_not_utf8": name_not_utf8,
    "name_with_spaces": name_with_spaces,
    "relative_paths": relative_paths,
    "file_urls": file_urls,
    "fifo_folder_missing_and_device_among_files": not_regular_files,
    "double_dash_ends_options": double_dash,
}


@pytest.mark.parametrize("case", FILE_CASES)
def test_named_files_are_one_drop_in_argument_order(program_session, case):
    ps = program_session
    args, cwd, paths, locale = FILE_CASES[case](ps.new_folder("files"))
    ps.start(args=args, cwd=cwd, env={"LC_ALL": locale} if locale else None)
    expected = [line_for(path) for path in paths]
    lines = ps.results_once_ending(expected[-1], timeout=20)
    assert lines == expected
    ps.close_and_expect_exit(ps.main, 5, "after the named files")


# Each case: (arguments, exit code, standard output, standard error), the texts exact.
HELP_START = "Usage: sumvane [OPTION]... [FILE]...\n"
ANSWER_CASES = {
    "help": (["--help"], 0, HELP_START, ""),
    "short_help_after_a_file": (["/etc/hostname", "-h"], 0, HELP_START, ""),
    "version": (["--version"], 0, "sumvane (Sumvane!) 2.0 Build 070208\n", ""),
    "unknown_option": (["/etc/hostname", "--frobnicate"], 2, "",
                       "sumvane: unrecognized option '--frobnicate'\n"
                       "Try 'sumvane --help' for more information.\n"),
    "file_url_of_another_host": (["file://elsewhere/etc/hostname"], 2, "",
                                 "sumvane: not a file on this machine: "
                                 "'file://elsewhere/etc/hostname'\n"
                                 "Try 'sumvane --help' for more information.\n"),
}


@pytest.mark.parametrize("case", ANSWER_CASES)
def test_options_answer_on_the_terminal_without_a_window(program_session, case):
    ps = program_session
    args, code, out, err = ANSWER_CASES[case]
    run = subprocess.run([ps.built.program, *args], env=ps.s.env, capture_output=True,
                         text=True, timeout=10)
    assert (run.returncode, run.stderr) == (code, err)
    if out == HELP_START:
        assert run.stdout.startswith(HELP_START) and "--version" in run.stdout, run.stdout
    else:
        assert run.stdout == out
    assert not ps.s.visible(MAIN_TITLE)


def test_gio_launch_of_the_entry_with_two_files_starts_one_copy_with_both_lines(program_session):
    ps = program_session
    f = ps.new_folder("files")
    a, b = regular(f, "一.txt", b"one"), regular(f, "two.bin", b"two")
    # The entry as installed, its program found on PATH as a launcher finds it.
    entry = os.path.join(ROOT, "data", "org.example.sumvane.desktop")
    subprocess.run(["gio", "launch", entry, a, b], env=ps.launcher_environment(), check=True,
                   timeout=20)
    ps.main = ps.s.find_window(MAIN_TITLE, timeout=30)
    assert ps.main, "no main window"
    expected = [line_for(a), line_for(b)]
    lines = ps.results_once_ending(expected[-1], timeout=20)
    assert lines == expected
    running = ps.program_processes()
    assert len(running) == 1, "copies running: %s" % running
