"""`sumvane --check SUMFILE` in a real session, as a user verifying a download starts it: the
files the checksum file lists get the results list's lines a drop gives them, the verdict box
comes by itself after the last one with the counts (read as a screen reader reads it, and in a
screenshot), standard output says what md5sum -c says, and the box fits its text on the screen
at every scale."""
import os
import subprocess

import pytest

from program_driver import desktops, digest_of, every_ping_answered, result_line

pytestmark = pytest.mark.program(started=False, accessibility=True)

VERDICT_TITLE = r"^校验结果：[√×]$"


def write(path, content):
    with open(path, "wb") as made:
        made.write(content)
    return path


def downloads(ps):
    """A folder as a download leaves it: files beside their checksum file, which lists them by
    relative names in md5sum's forms and the BSD form, with one file missing, one damaged, a
    folder and a line that is none of the forms."""
    folder = os.path.join(os.path.realpath(ps.work), "downloads")
    os.makedirs(os.path.join(folder, "sub"))
    os.mkdir(os.path.join(folder, "a folder"))
    good = [write(os.path.join(folder, name), content) for name, content in (
        ("payload.iso", b"payload" * 1000), ("中文 名称.txt", "测试".encode()),
        ("sub/trailing blanks  ", b"blanks"))]
    damaged = write(os.path.join(folder, "damaged.bin"), b"damaged")
    lines = ["%s  payload.iso" % digest_of(good[0]).lower(),
             "MD5 (中文 名称.txt) = %s" % digest_of(good[1]),
             "%s *sub/trailing blanks  " % digest_of(good[2]).lower(),
             "%s  damaged.bin" % digest_of(good[0]).lower(),
             "%s  not there.iso" % digest_of(good[0]).lower(),
             "%s  a folder" % digest_of(good[0]).lower(),
             "this is no checksum line"]
    sums = write(os.path.join(folder, "payload.md5"), ("\r\n".join(lines) + "\r\n").encode())
    return folder, sums, good + [damaged]


def md5sum_check(folder, sums):
    return subprocess.run(["md5sum", "-c", sums], cwd=folder, capture_output=True,
                          timeout=60).stdout.decode()


def accessible_texts(ps):
    result = subprocess.run(["/usr/bin/python3", ps.built.accessible_tree, "sumvane"],
                            env=ps.s.env, capture_output=True, text=True, timeout=60)
    return result.stdout


def test_check_lists_verdicts_as_md5sum_and_answers_in_a_box(program_session):
    ps = program_session
    folder, sums, digested = downloads(ps)
    stdout_path = os.path.join(ps.work, "check.out")
    # Started elsewhere: the names are the checksum file's folder's, not the working directory's.
    ps.start(args=["--check", sums], cwd="/", stdout_path=stdout_path,
             env={"LC_ALL": "zh_CN.UTF-8"})
    box = ps.s.find_window(VERDICT_TITLE, timeout=30)
    assert box, "no verdict box"
    assert ps.title(box) == "校验结果：×"
    ps.screenshot("check-verdict-box.png")
    texts = accessible_texts(ps)
    for words in ("MD5值相符：3 个文件", "MD5值不相符：1 个文件", "    damaged.bin",
                  "无法读取：1 个文件", "    a folder", "未找到：1 个文件", "    not there.iso",
                  "无法识别的行：1 行"):
        assert words in texts, "the box does not say %r:\n%s" % (words, texts)
    with open(stdout_path, encoding="utf-8") as out:
        assert out.read() == md5sum_check(folder, sums)
    ps.answer(box)
    assert ps.s.wait_gone(VERDICT_TITLE), "the verdict box did not close"
    expected = [result_line(path) for path in digested]
    assert ps.results_once_ending(expected[-1], timeout=20) == expected
    ps.close_and_expect_exit(ps.main, 5, "after the check")


@pytest.mark.parametrize("session_desktop",
                         desktops(("openbox", 1), ("openbox", 1.5), ("openbox", 2)), indirect=True)
def test_verdict_box_of_many_names_fits_the_screen(program_session, session_desktop):
    ps = program_session
    folder = os.path.realpath(ps.work)
    names = ["missing-%04d-%s.iso" % (i, "x" * 150) for i in range(2000)]
    sums = write(os.path.join(folder, "MD5SUMS"),
                 "".join("%s  %s\n" % ("0" * 32, name) for name in names).encode())
    ps.start(args=["--check", sums], stdout_path=os.devnull, env={"LC_ALL": "zh_CN.UTF-8"})
    box = ps.s.find_window(VERDICT_TITLE, timeout=60)
    assert box, "no verdict box"
    ps.screenshot("check-verdict-box-%gx.png" % session_desktop.scale)
    x, y, width, height = ps.s.frame(box)
    screen_width, screen_height = ps.screen_size()
    assert 0 <= x and x + width <= screen_width and 0 <= y and y + height <= screen_height, (
        "the box's frame %s leaves the screen %dx%d" % ((x, y, width, height), screen_width,
                                                       screen_height))
    texts = accessible_texts(ps)
    assert "未找到：2000 个文件" in texts and "……另有 " in texts, texts
    ps.answer(box)
    assert ps.s.wait_gone(VERDICT_TITLE), "the verdict box did not close"
    ps.close_and_expect_exit(ps.main, 5, "after the check")


def test_check_of_100000_files_keeps_the_window_answering(program_session):
    ps = program_session
    folder = os.path.join(os.path.realpath(ps.work), "many")
    os.mkdir(folder)
    empty = "d41d8cd98f00b204e9800998ecf8427e"
    lines = []
    for i in range(100000):
        name = "f%d" % i
        if i % 1000:  # every 1,000th is missing
            open(os.path.join(folder, name), "wb").close()
        lines.append("%s  %s\n" % (empty, name))
    sums = write(os.path.join(folder, "MD5SUMS"), "".join(lines).encode())
    stdout_path = os.path.join(ps.work, "check.out")
    ps.start(args=["--check", sums], stdout_path=stdout_path, env={"LC_ALL": "zh_CN.UTF-8"})
    pings = ps.record_pings()
    box = ps.s.find_window(VERDICT_TITLE, timeout=300)
    round_trips = pings.stop()
    assert box, "no verdict box"
    assert every_ping_answered(round_trips), "the window missed a ping during the check"
    texts = accessible_texts(ps)
    assert "MD5值相符：99900 个文件" in texts and "未找到：100 个文件" in texts, texts
    with open(stdout_path) as out:
        verdicts = out.read().splitlines()
    assert len(verdicts) == 100000 and verdicts[0] == "f0: FAILED open or read"
    assert verdicts[1] == "f1: OK" and verdicts[-1] == "f99999: OK"
    ps.answer(box)
    assert ps.s.wait_gone(VERDICT_TITLE), "the verdict box did not close"
    ps.close_and_expect_exit(ps.main, 5, "after the check")
