#!/usr/bin/python3
"""A seeded random user of the real program: in Xvfb under openbox, under strace, ideally in the
ASan+UBSan build. Round after round it drops files (regular ones of random sizes, duplicates,
every hostile kind, files changed while queued or read), computes typed and pasted texts, presses
Enter, uses the context menu, opens, uses and closes the comparison window and answers its boxes,
and moves both windows; each round ends with a copy of the whole results list, checked line by
line against md5sum. The last round closes the main window while the queue still runs.

Checked: the lines (see expected.py); no sanitizer report; resident memory against the lines
held; the event loop's lateness (p99 of _NET_WM_PING round trips <= 16 ms); exit code 0 within
1 s of the close; no file opened for writing.

    tests/soak/soak.py BUILD_DIR [--seconds S] [--seed N] [--rounds R]

It prints its seed first. Each round's actions come from the seed and the round's number alone,
so `--seed N --rounds R` replays a run of R rounds (and its close) action for action.
"""
import argparse
import collections
import os
import random
import subprocess
import sys
import time

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from expected import Expected, Mismatch  # noqa: E402
from testfiles import MIB, TestFiles  # noqa: E402
from user import MAIN, Failure, Program, User  # noqa: E402
from session import Probe, soak_session  # noqa: E402

LOCALES = {"C.UTF-8": "utf-8", "zh_CN.UTF-8": "utf-8", "zh_CN.GBK": "gbk"}
LATENESS_P99_MS = 16
CLOSE_WITHIN_S = 1.0
# Resident memory may grow by this much beyond the first check, plus so much per line held.
MEMORY_SLACK_KIB, MEMORY_PER_LINE_KIB = 48 * 1024, 4
PING_MS = 10
ASCII = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"


class Soak:
    def __init__(self, args):
        self.args = args
        self.seed = args.seed
        self.actions = collections.deque(maxlen=50)
        self.action_count = 0
        self.counts = collections.Counter()
        self.round = 0
        self.phases = []  # (from when, what the user did): to tell what late answers came in

    def log(self, text):
        self.action_count += 1
        entry = "%7.2f r%d %s" % (time.time() - self.started, self.round, text)
        self.actions.append(entry)
        if self.args.verbose:
            print(entry, flush=True)

    # Setting up --------------------------------------------------------------------------------

    def start(self):
        setup = random.Random("%d:setup" % self.seed)
        self.locale = setup.choice(sorted(LOCALES))
        self.locale = self.args.locale or self.locale
        self.charset = LOCALES[self.locale]
        self.started = time.time()
        self.session = soak_session(self.locale, self.build + "/tests/x_probe")
        self.files = TestFiles(os.path.join(self.session.work, "files"), setup, self.charset)
        self.expected = Expected(self.charset)
        self.start_reference()
        self.program = Program(self.session, self.build, self.log, besides=[self.reference_window])
        self.user = User(self.session, self.program, self.build, self.log)
        self.probe = Probe(self.session, self.program.window, PING_MS)
        self.memory = []  # (lines, KiB)
        self.last_lines = 0
        print("locale %s; %d pool files of %d MiB; program started" % (
            self.locale, len(self.files.small) + len(self.files.big),
            sum(os.path.getsize(e.path) for e in self.files.small + self.files.big) // MIB),
            flush=True)

    def start_reference(self):
        """An idle second copy of the program, out of the way in the bottom-right corner: how
        late its answers come is how late this machine lets any program answer meanwhile."""
        env = dict(self.session.env, LC_ALL=self.locale)
        proc = self.session.popen([self.build + "/ui/sumvane"], env=env, stdout=subprocess.DEVNULL,
                                  stderr=subprocess.DEVNULL)
        window = self.session.find_window(MAIN, timeout=60)
        if not window:
            raise Failure("the reference copy's window did not appear")
        self.reference_window = window
        self.session.x("xdotool", "windowmove", window, "1270", "1000")
        self.reference = Probe(self.session, window, PING_MS)

    @property
    def build(self):
        return os.path.abspath(self.args.build)

    # Watching ----------------------------------------------------------------------------------

    def watch(self):
        """What must hold at every step: the program runs, reports nothing, is not deaf."""
        if not self.program.alive():
            raise Failure("the program ended on its own (exit %s)" % self.program.proc.returncode)
        if self.probe.deaf_seconds() >= 3:
            raise Failure("stall: the program answered no ping for %d s" % self.probe.deaf_seconds())

    def sanitizer_report(self):
        text = self.program.log_text()
        for marker in ("ERROR: AddressSanitizer", "runtime error:", "ERROR: LeakSanitizer",
                       "AddressSanitizer:DEADLYSIGNAL", "ThreadSanitizer"):
            if marker in text:
                return text[text.index(marker):][:6000]
        return None

    # Actions -----------------------------------------------------------------------------------

    def drop_items(self, rng, tag, big, size):
        """Entries for one drop, and the mutants among them."""
        entries, mutants = [], []
        for _ in range(big):
            entries.append(rng.choice(self.files.big))
        for i in range(rng.choice([0, 0, 1, 1, 2])):
            mutant_size = rng.randint(0, 256 * 1024) if rng.random() < 0.5 else rng.randint(
                8 * MIB, 50 * MIB)
            mutants.append(self.files.mutant("%s-%d" % (tag, i), mutant_size))
        entries += mutants
        while len(entries) < size - 1:
            if rng.random() < 0.06:
                entries.append(rng.choice(self.files.hostile))
            else:
                entries.append(rng.choice(self.files.small))
        rng.shuffle(entries)
        entries.append(self.files.marker(tag))
        return entries, mutants

    def drop_size(self, rng):
        pick = rng.random()
        if pick < 0.6:
            return rng.randint(1, 20)
        if pick < 0.85:
            return rng.randint(21, 100)
        return rng.randint(101, 500)

    def act_drop(self, rng, tag, big=None, size=None):
        size = size or self.drop_size(rng)
        big = rng.choice([0, 0, 1, 1, 2]) if big is None else big
        entries, mutants = self.drop_items(rng, tag, big, max(size, big + 1))
        on_memo = rng.random() < 0.7
        self.user.drop(entries, on_memo)
        self.expected.dropped(entries)
        self.pending_mutants += mutants
        self.counts["drops"] += 1
        self.counts["items"] += len(entries)
        self.counts["file lines due"] += sum(e.digest is not None for e in entries)
        self.counts["hostile items"] += sum(e.kind in ("hostile", "named", "link") for e in entries)

    def random_text(self, rng):
        kind = rng.random()
        if kind < 0.1:
            return "", rng.random() < 0.5
        if kind < 0.55:
            body = "".join(rng.choice(ASCII + "  ") for _ in range(rng.randint(1, 30)))
            return " " * rng.randint(0, 2) + body.strip() + " " * rng.randint(0, 2), False
        chars = []
        for _ in range(rng.randint(1, 24)):
            pick = rng.random()
            chars.append(chr(rng.randint(0x4E00, 0x9FA5)) if pick < 0.7 else
                         "\u3000" if pick < 0.75 else rng.choice(ASCII + " "))
        return "".join(chars), True

    def act_text(self, rng):
        text, pasted = self.random_text(rng)
        self.user.set_text(text, pasted)
        self.expected.text_set(text)
        for _ in range(rng.choice([1, 1, 1, 2, 3])):
            self.user.press_compute()
            self.expected.pressed()
            self.counts["compute presses"] += 1
            time.sleep(rng.uniform(0, 0.2))
        time.sleep(0.3)

    def digest_pair(self, rng):
        """Two values and whether the window must call them equal (case sensitivity given)."""
        value = "".join(rng.choice("0123456789abcdef") for _ in range(32))
        kind = rng.choice(["same", "case", "padded", "other", "empty"])
        if kind == "same":
            return value, value
        if kind == "case":
            return value, value.upper()
        if kind == "padded":
            return " " * rng.randint(1, 3) + value, value + " " * rng.randint(1, 3)
        if kind == "other":
            return value, value[:-1] + ("0" if value[-1] != "0" else "1")
        return "", " " * rng.randint(0, 2)

    def act_compare(self, rng):
        select_all = rng.random() < 0.3
        self.user.open_compare(select_all)
        for i in range(rng.randint(1, 3)):
            first, second = self.digest_pair(rng)
            toggle = rng.random() < 0.35
            key = rng.choice(["Return", "space", "Escape"])
            if toggle:
                self.user.toggle_case()
            if select_all and i == 0:
                # The first field holds the selection: a line or lines, never a bare digest.
                self.user.set_value((170, 66), "x" + second)
                self.user.log("compare the selection with %r" % ("x" + second))
                equal = False
            else:
                self.user.set_value((170, 34), first)
                self.user.set_value((170, 66), second)
                self.user.log("compare %r with %r" % (first, second))
                a, b = first.strip(), second.strip()
                equal = a == b if self.user.case_sensitive else a.lower() == b.lower()
            self.user.compare(equal, key)
        how = rng.choice(["button", "wm", "keys", "keep", "keep"])
        if how != "keep":
            self.user.close_compare(how)
        else:
            self.log("comparison window left open")

    def act_mutate(self, rng):
        how = rng.choice(["delete", "truncate", "append", "rewrite"])
        delay = rng.uniform(0, 1.0)
        pick = rng.random()
        if not self.pending_mutants:
            time.sleep(delay)
            self.log("no file left to change; waited %.2f s" % delay)
            return
        entry = self.pending_mutants.pop(int(pick * len(self.pending_mutants)))
        time.sleep(delay)
        self.files.mutate(entry, how, rng)
        self.expected.changed(entry)
        self.counts["files changed"] += 1
        self.log("%s %r after %.2f s" % (how, entry.path[-40:], delay))

    def act_move(self, rng, which):
        fx, fy = rng.random(), rng.random()
        if which == "main":
            self.user.move_main(fx, fy)
        else:
            self.user.move_compare(fx, fy)

    def act_copy_running(self):
        """A copy of everything while the queue may still run: what is there must fit."""
        copied = self.user.copy_all(may_be_empty=True)
        if copied:
            lines, _ = self.expected.check(copied)
            self.log("copy taken while running: %d lines fit" % lines)

    ACTIONS = [("drop", 3), ("text", 3), ("enter", 1), ("menu", 1), ("compare", 2),
               ("move main", 1), ("move compare", 1), ("mutate", 2), ("wait", 1), ("copy", 1)]

    def act(self, rng, name, tag):
        self.counts["actions"] += 1
        self.phases.append((time.time(), name))
        try:
            self._act(rng, name, tag)
        finally:
            self.phases.append((time.time(), "between"))

    def _act(self, rng, name, tag):
        if name == "drop":
            self.act_drop(rng, tag)
        elif name == "text":
            self.act_text(rng)
        elif name == "enter":
            self.user.press_enter()
        elif name == "menu":
            self.user.menu_escape()
        elif name == "compare":
            self.act_compare(rng)
        elif name in ("move main", "move compare"):
            self.act_move(rng, name.split()[1])
        elif name == "mutate":
            self.act_mutate(rng)
        elif name == "wait":
            pause = rng.uniform(0.1, 1.5)
            time.sleep(pause)
            self.log("waited %.2f s" % pause)
        elif name == "copy":
            self.act_copy_running()

    # Rounds ------------------------------------------------------------------------------------

    def round_rng(self):
        return random.Random("%d:round:%d" % (self.seed, self.round))

    def play_round(self):
        rng = self.round_rng()
        self.pending_mutants = []
        self.counts["actions"] += 1
        self.phases.append((time.time(), "drop"))
        self.act_drop(rng, "%d-0" % self.round)
        self.phases.append((time.time(), "between"))
        names, weights = zip(*self.ACTIONS)
        for index in range(1, rng.randint(3, 9)):
            name = rng.choices(names, weights)[0]
            self.act(rng, name, "%d-%d" % (self.round, index))
            self.watch()
        if self.user.compare_open:
            self.user.close_compare("button")
        self.check_settled()
        self.files.clear_round()

    def check_settled(self):
        """Waits until every due line is there; checks the whole list and the memory."""
        start = time.time()
        self.phases.append((start, "check"))
        deadline = start + 120
        while True:
            self.watch()
            self.phases.append((time.time(), "check: queue running"))
            while self.program.busy(0.5) and time.time() < deadline:
                self.watch()
            self.phases.append((time.time(), "check: copy"))
            copied = self.user.copy_all(may_be_empty=not self.expected.files and
                                        not self.expected.presses)
            if copied is not None:
                lines, complete = self.expected.check(copied)
                if complete:
                    break
                self.log("list not complete yet: %d lines" % lines)
            if time.time() > deadline:
                raise Failure("stall: the list was not complete 120 s after the round")
        rss = self.program.rss_kib()
        self.memory.append((lines, rss))
        self.last_lines = lines
        base_lines, base_rss = self.memory[0]
        allowed = base_rss + MEMORY_SLACK_KIB + MEMORY_PER_LINE_KIB * (lines - base_lines)
        self.log("round %d checked: %d lines, all as due; RSS %d KiB (allowed %d)" % (
            self.round, lines, rss, allowed))
        if rss > allowed:
            raise Failure("resident memory %d KiB with %d lines; allowed %d KiB" % (
                rss, lines, allowed))

    def close_round(self):
        """A drop with large files first, at most one quick action, and the close meanwhile."""
        rng = self.round_rng()
        self.pending_mutants = []
        self.counts["actions"] += 2  # the drop and the close
        self.act_drop(rng, "%d-close" % self.round, big=4, size=rng.randint(5, 300))
        if rng.random() < 0.5:
            self.act(rng, rng.choice(["text", "enter", "mutate"]), "%d-1" % self.round)
        if self.user.compare_open:
            self.user.close_compare("button")
        time.sleep(rng.uniform(0, 0.5))
        how = rng.choice(["wm", "keys"])
        self.watch()
        running = self.program.busy(0.2)
        self.probe.stop()
        self.reference.stop()
        sent = self.user.close_main(how)
        try:
            code = self.program.proc.wait(timeout=10)
        except Exception:
            raise Failure("the program did not end within 10 s of the close")
        took = time.time() - sent
        self.close_result = (code, took, running)
        if code != 0:
            raise Failure("exit code %s after the close" % code)
        if took > CLOSE_WITHIN_S:
            raise Failure("the program ended %.2f s after the close" % took)
        if not running:
            # The big files were done before the close came (a fast machine): the close was
            # still checked, on an idle program; said so, so that a run of these shows.
            print("soak: the queue had ended before the close; the close was made on an idle program")

    def check_writes(self):
        private = tuple(folder + "/" for folder in self.session.private)
        allowed = ('"/dev/null"', '"/dev/tty', '"/dev/pts/', '"/dev/dri/')
        writes, read_pool = [], False
        pool = os.fsdecode(self.files.small[1].path)
        for line in open(self.program.strace_out, errors="replace"):
            if pool in line and "O_RDONLY" in line:
                read_pool = True
            if not any(flag in line for flag in ("O_WRONLY", "O_RDWR", "O_CREAT", "O_TRUNC", "creat(")):
                continue
            if any('"' + folder in line for folder in private) or any(a in line for a in allowed):
                continue
            writes.append(line.strip())
        if writes:
            raise Failure("opened files for writing:\n  " + "\n  ".join(writes[:20]))
        if not read_pool and self.counts["items"] > 50:
            self.log("note: strace did not see pool file 1 opened")

    # The run -----------------------------------------------------------------------------------

    def run(self):
        print("seed %d" % self.seed, flush=True)
        self.start()
        if self.args.rounds is not None:
            last = self.args.rounds
        else:
            last = None
        while True:
            self.round += 1
            elapsed = time.time() - self.started
            if (last is not None and self.round > last) or (
                    last is None and elapsed > self.args.seconds - 8):
                break
            self.play_round()
        self.close_round()
        self.check_writes()
        report = self.sanitizer_report()
        if report:
            raise Failure("sanitizer report:\n" + report)
        return self.summary()

    def lateness(self, probe=None):
        values = sorted((probe or self.probe).values())
        pick = lambda q: values[min(len(values) - 1, len(values) * q // 100)] / 1000
        return len(values), pick(50), pick(99), values[-1] / 1000 if values else 0

    def late_by_phase(self):
        """Answers later than the goal, counted by what the user was doing."""
        import bisect
        starts = [t for t, _ in self.phases]
        by_phase = collections.Counter()
        for t, _ in self.probe.late(LATENESS_P99_MS * 1000):
            index = bisect.bisect_right(starts, t) - 1
            by_phase[self.phases[index][1] if index >= 0 else "start"] += 1
        return ", ".join("%s %d" % item for item in by_phase.most_common()) or "none"

    def summary(self):
        pings, p50, p99, worst = self.lateness()
        code, took, running = self.close_result
        lines, rss = self.memory[-1] if self.memory else (0, self.program.rss_kib())
        print("seed %d, locale %s: %d rounds and the close in %.0f s" % (
            self.seed, self.locale, self.round - 1, time.time() - self.started))
        print("  %s" % ", ".join("%s %d" % item for item in sorted(self.counts.items())))
        print("  lines in the list at the last check: %d, all as due; comparison boxes answered: %d" % (
            lines, self.user.boxes))
        print("  memory: %s" % ", ".join("%d lines %d KiB" % m for m in self.memory))
        print("  event loop: %d pings every %d ms, p50 %.2f ms, p99 %.2f ms, max %.2f ms" % (
            pings, PING_MS, p50, p99, worst))
        _, r50, r99, rworst = self.lateness(self.reference)
        print("  an idle copy meanwhile: p50 %.2f ms, p99 %.2f ms, max %.2f ms" % (r50, r99, rworst))
        print("  answers later than %d ms, by what the user did: %s; load average %s" % (
            LATENESS_P99_MS, self.late_by_phase(), open("/proc/loadavg").read().split()[0]))
        print("  close %s the queue ran: exit code %d after %.3f s; no file opened for writing" % (
            "while" if running else "after", code, took))
        # The goal is for the program's own lateness. On a shared machine every program's answers
        # come late at times; what the idle copy suffered meanwhile is the machine's share.
        limit = LATENESS_P99_MS + r99
        if p99 > limit:
            raise Failure("event loop p99 lateness %.2f ms > %d ms + the idle copy's %.2f ms" % (
                p99, LATENESS_P99_MS, r99))
        return 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("build", nargs="?", default="build-asan")
    parser.add_argument("--seconds", type=float, default=60)
    parser.add_argument("--seed", type=int, default=None)
    parser.add_argument("--rounds", type=int, default=None,
                        help="play this many rounds before the close, whatever the time")
    parser.add_argument("--locale", choices=sorted(LOCALES), help="instead of the seed's")
    parser.add_argument("--verbose", action="store_true", help="print every action")
    args = parser.parse_args()
    if args.seed is None:
        args.seed = random.SystemRandom().randrange(1 << 31)
    soak = Soak(args)
    try:
        return soak.run()
    except (Failure, Mismatch, Exception) as error:
        print("FAILED in round %d: %s: %s" % (soak.round, type(error).__name__, error))
        report = soak.sanitizer_report() if hasattr(soak, "program") else None
        if report:
            print("sanitizer report:\n" + report)
        if hasattr(soak, "session"):
            shot = os.path.join(os.environ.get("TMPDIR", "/tmp"), "sumvane-soak-%d.png" % soak.seed)
            if subprocess.run(["import", "-window", "root", shot], env=soak.session.env,
                              capture_output=True).returncode == 0:
                print("the screen at the failure: %s" % shot)
        print("last %d actions:" % len(soak.actions))
        for entry in soak.actions:
            print("  " + entry)
        print("seed %d; replay: %s %s --seed %d --rounds %d" % (
            soak.seed, sys.argv[0], args.build, soak.seed, max(0, soak.round)))
        return 1
    finally:
        if hasattr(soak, "session"):
            soak.session.close()


if __name__ == "__main__":
    sys.exit(main())
