#!/usr/bin/python3
"""The whole path as a user meets it: the built program in a real X server (Xvfb) under a window
manager (openbox), files dropped on it by a real XDND drag from another X client, and the time
from the drop to the result line being painted, as the X server sees it. Beside it, in the same
run and interleaved: DigestFile alone and md5sum on the same files. Also: the program's CPU use
while a large file is digested, how late its event loop answers meanwhile (_NET_WM_PING round
trips), and its peak memory while a 5 GiB file is digested. The large file is also set beside
the engine's own rate over the same bytes in memory, and timed cold (page cache dropped, as root).

    bench/real_program_bench.py [BUILD_DIR] [--quick] [--runs N] [--only CASE] [--program PATH]
                                [--against PATH]...

The large-file, many-files and lateness cases measure each build in turn, interleaved in the
same run: the program as built, then the program at each --against PATH (for instance a build
with one of platform/handover/HandOverTuning.h's figures changed: the program reads no switches).

Test files are made once under $TMPDIR (default /tmp) and kept for later runs.
"""
import argparse
import os
import signal
import statistics
import subprocess
import sys
import threading
import time

MEMO = (8, 160, 569, 137)  # the results list, in the main window's client area
MAIN_TITLE = r"^Sumvane! 2\.0 Build 070208"
TMP = os.environ.get("TMPDIR", "/tmp")
PROGRAM = None  # --program: another build of the program to measure
# (label, program or None for the built one): what the large-file, many-files and lateness cases
# compare, in one run.
VARIANTS = [("as built", None)]


def run(*args, **kwargs):
    return subprocess.run(args, check=True, capture_output=True, text=True, **kwargs).stdout


def cpu_model():
    for line in open("/proc/cpuinfo"):
        if line.startswith("model name"):
            return line.split(":", 1)[1].strip()
    return "unknown CPU"


sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "harness"))
import xsession  # noqa: E402  the real-session harness


class XSession(xsession.XSession):
    """The harness's private X session with openbox, torn down at exit; a window that does not
    appear is an error here."""

    def __init__(self, build):
        super().__init__(screen="1280x1024x24", prefix="sumvane-bench-",
                         x_probe=build + "/tests/x_probe")

    def find_window(self, title, timeout=10.0):
        window = super().find_window(title, timeout)
        if not window:
            raise RuntimeError("no window titled " + title)
        return window

    def origin(self, window):
        return self.geometry(window)[:2]


class Program:
    """The built program, its main window, and probes on it."""

    def __init__(self, session, build, variant=VARIANTS[0]):
        self.session = session
        self.build = build
        _, program = variant
        self.proc = session.popen([program or PROGRAM or build + "/ui/sumvane"],
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.window = session.find_window(MAIN_TITLE)
        time.sleep(0.3)
        self.damage = Probe(session, [session.x_probe, "damage", self.window, *map(str, MEMO)])

    def thread_times(self):
        """CPU time in ns of each of the program's threads: {tid: ns}."""
        times = {}
        task = "/proc/%d/task" % self.proc.pid
        for tid in os.listdir(task):
            try:
                times[int(tid)] = int(open("%s/%s/schedstat" % (task, tid)).read().split()[0])
            except OSError:
                pass
        return times

    def cpu_ns(self):
        """CPU time in ns of the whole program, also of threads that have ended since (a sum
        over the live threads would lose DigestFile's helper thread once it is gone)."""
        fields = open("/proc/%d/stat" % self.proc.pid).read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) * 1e9 / os.sysconf("SC_CLK_TCK")

    def status(self, field):
        for line in open("/proc/%d/status" % self.proc.pid):
            if line.startswith(field):
                return int(line.split()[1])
        return -1

    def drop(self, paths, quiet=1.0, timeout=600.0, idle_cpu=10e6):
        """Drops `paths` onto the results list; returns (seconds to the last painted line, CPU
        seconds of the UI thread, CPU seconds of the whole program) over that time. Settled
        means under `idle_cpu` ns of CPU in 0.35 s (answering pings costs some)."""
        listing = os.path.join(self.session.work, "drop.list")
        with open(listing, "w") as out:
            out.write("".join(p + "\n" for p in paths))
        source = self.session.popen([self.build + "/tests/drag_source", "--list", listing],
                                    stdout=subprocess.PIPE, text=True)
        source_window = self.session.find_window("^drag source$")
        sx, sy = self.session.origin(source_window)
        mx, my = self.session.origin(self.window)
        tx, ty = mx + MEMO[0] + MEMO[2] // 2, my + MEMO[1] + MEMO[3] // 2
        self.session.x("xdotool", "mousemove", "--sync", str(sx + 50), str(sy + 50), "mousedown", "1")
        for step in range(1, 7):
            self.session.x("xdotool", "mousemove", "--sync", str(sx + 50 + (tx - sx - 50) * step // 6),
                           str(sy + 50 + (ty - sy - 50) * step // 6))
            time.sleep(0.05)
        time.sleep(0.3)
        # The button goes up from a process started beforehand, which says when: a start taken
        # before starting xdotool for it would count that start-up (20-30 ms) as the program's.
        release = self.session.popen([self.session.x_probe, "release", "1"], stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, text=True)
        if release.stdout.readline().strip() != "ready":
            raise RuntimeError("x_probe release did not start")
        self.damage.clear()
        before, before_ns = self.thread_times(), self.cpu_ns()
        release.stdin.write("\n")
        release.stdin.flush()
        start = int(release.stdout.readline().split()[1])
        release.wait()
        # Xvfb draws the pointer itself, over the window: away from the list, so that its later
        # changes (the drag's end) are not taken for painted lines.
        self.session.x("xdotool", "mousemove", "1270", "1010")
        line = source.stdout.readline()
        if "accepted" not in line:
            raise RuntimeError("the drop was not accepted: " + line)
        # Done once the program has settled: nothing painted in the list for `quiet` seconds
        # and next to no CPU used for the last 0.3 s. (The drop itself may paint the list once.)
        deadline = time.time() + timeout
        recent = [(time.time(), self.cpu_ns())]
        while True:
            time.sleep(0.1)
            if time.time() > deadline:
                raise RuntimeError("no result line within %d s" % timeout)
            recent = [r for r in recent if r[0] > time.time() - 0.35] + [(time.time(), self.cpu_ns())]
            last = self.damage.last()
            settled = (recent[-1][0] - recent[0][0] > 0.25 and
                       recent[-1][1] - recent[0][1] <= idle_cpu)
            if last and time.time_ns() - last > quiet * 1e9 and settled:
                break
        after, after_ns = self.thread_times(), self.cpu_ns()
        source.wait()
        wall = (self.damage.last() - start) / 1e9
        ui = (after.get(self.proc.pid, 0) - before.get(self.proc.pid, 0)) / 1e9
        # Less the `quiet` wait, in which a settled program uses nothing worth counting.
        total = (after_ns - before_ns) / 1e9
        return wall, ui, total

    def copy_all(self):
        """The results list's whole text, through select-all and the context menu's copy."""
        mx, my = self.session.origin(self.window)
        cx, cy = mx + MEMO[0] + 100, my + MEMO[1] + 60
        self.session.x("xdotool", "mousemove", str(cx), str(cy), "click", "1", "key", "ctrl+a")
        for _ in range(5):
            self.session.x("xdotool", "click", "3")
            time.sleep(0.5)
            self.session.x("xdotool", "key", "Down", "Down", "Return")
            time.sleep(1.0)
            result = subprocess.run(["xclip", "-o", "-selection", "clipboard"], env=self.session.env,
                                    capture_output=True, text=True, errors="replace")
            if result.returncode == 0 and result.stdout:
                return result.stdout
        raise RuntimeError("nothing copied")

    def close(self):
        self.damage.stop()
        self.proc.kill()
        self.proc.wait()


class Probe:
    """An x_probe process whose output lines are collected on a thread."""

    def __init__(self, session, args):
        self.proc = session.popen(args, stdout=subprocess.PIPE, text=True)
        self.lock = threading.Lock()
        self.values = []
        if self.proc.stdout.readline().strip() != "ready":
            raise RuntimeError("x_probe did not start")
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.proc.stdout:
            with self.lock:
                self.values.append(int(line.split()[1]))

    def clear(self):
        with self.lock:
            self.values = []

    def last(self):
        with self.lock:
            return self.values[-1] if self.values else None

    def take(self):
        with self.lock:
            values, self.values = self.values, []
        return values

    def stop(self):
        self.proc.kill()
        self.proc.wait()


def bench_file(size, name):
    path = os.path.join(TMP, name)
    if not os.path.exists(path) or os.path.getsize(path) != size:
        with open(path, "wb") as out:
            block = os.urandom(1 << 20)
            for _ in range(size >> 20):
                out.write(block)
    with open(path, "rb") as f:
        while f.read(1 << 24):
            pass
    return path


def small_files(count):
    folder = os.path.join(TMP, "sumvane-bench-%d-files" % count)
    os.makedirs(folder, exist_ok=True)
    paths = []
    for i in range(count):
        path = os.path.join(folder, str(i))
        if not os.path.exists(path):
            with open(path, "wb") as out:
                out.write(b"x" * 4096 + str(i).encode())
        paths.append(path)
    return paths


def timed(args, **kwargs):
    start = time.perf_counter()
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL, **kwargs)
    return time.perf_counter() - start


def md5sum_many(paths):
    listing = os.path.join(TMP, "sumvane-bench-md5sum.list")
    with open(listing, "w") as out:
        out.write("\0".join(paths))
    return timed(["sh", "-c", 'xargs -0 md5sum < "$1"', "sh", listing])


def built_kernel(build):
    """The build's SUMVANE_MD5_KERNEL: "auto" leaves the choice to the CPU table."""
    with open(os.path.join(build, "CMakeCache.txt")) as cache:
        for line in cache:
            if line.startswith("SUMVANE_MD5_KERNEL:"):
                return line.split("=", 1)[1].strip()
    return "auto"


def spread(values):
    return "median %.3f (range %.3f-%.3f, %d runs)" % (
        statistics.median(values), min(values), max(values), len(values))


def large_file(session, build, runs):
    path = bench_file(1 << 30, "sumvane-bench-1GiB")
    timer = build + "/bench/digest_file_timer"
    alones, engines, sums = [], [], []
    drops = {v[0]: [] for v in VARIANTS}
    uis = {v[0]: [] for v in VARIANTS}
    totals = {v[0]: [] for v in VARIANTS}
    for _ in range(runs):  # interleaved, so the VM's drift hits all alike
        sums.append(timed(["md5sum", path]))
        out = run(timer, path)
        alones.append(float(out.split()[1]))
        engine = run(timer, "--memory", path)  # the same kernel over the bytes in memory
        if engine.split()[0] != out.split()[0]:
            raise SystemExit("digest_file_timer: the in-memory digest differs")
        engines.append(float(engine.split()[1]))
        # One program at a time: their main windows would lie on top of each other.
        for variant in VARIANTS:
            program = Program(session, build, variant)
            try:
                wall, ui, total = program.drop([path])
            finally:
                program.close()
            drops[variant[0]].append(wall)
            uis[variant[0]].append(ui / wall)
            totals[variant[0]].append(total / wall)
    a, e, m = map(statistics.median, (alones, engines, sums))
    print("1 GiB warmed file (MD5 kernel as built: %s):" % built_kernel(build))
    print("  DigestFile alone   %s s" % spread(alones))
    print("  engine over memory %s s" % spread(engines))
    print("  md5sum             %s s" % spread(sums))
    for variant in VARIANTS:
        label = variant[0]
        d = statistics.median(drops[label])
        per_run = lambda refs: sorted(r / d_ for r, d_ in zip(refs, drops[label]))
        print("  %s:" % label)
        print("    drop to line       %s s" % spread(drops[label]))
        for name, ref, refs, goal in (
                ("engine", e, engines, "goal >= 0.95"), ("DigestFile", a, alones, "goal >= 0.97"),
                ("md5sum", m, sums, "goal >= 1.25 where the AVX-512 kernel runs")):
            r = per_run(refs)
            print("    throughput drop/%-10s %.3fx (per run %.3f-%.3f; %s)" %
                  (name, ref / d, r[0], r[-1], goal))
        print("    CPU while digesting: whole program %.2f cores (range %.2f-%.2f; goal <= 1.50), "
              "UI thread %.2f" % (statistics.median(totals[label]), min(totals[label]),
                                  max(totals[label]), statistics.median(uis[label])))


def drop_page_cache():
    subprocess.run(["sh", "-c", "sync; echo 3 > /proc/sys/vm/drop_caches"], check=True,
                   stderr=subprocess.DEVNULL)


def cold_file(session, build, runs):
    """The same 1 GiB file with the page cache dropped before each drop and each md5sum."""
    path = bench_file(1 << 30, "sumvane-bench-1GiB")
    try:
        drop_page_cache()
    except subprocess.CalledProcessError:
        print("1 GiB cold file: skipped (dropping the page cache needs root)")
        return
    program = Program(session, build)
    drops, sums = [], []
    try:
        for _ in range(runs):
            drop_page_cache()
            sums.append(timed(["md5sum", path]))
            drop_page_cache()
            drops.append(program.drop([path])[0])
    finally:
        program.close()
    r = sorted(m_ / d_ for m_, d_ in zip(sums, drops))
    print("1 GiB cold file (page cache dropped before each round):")
    print("  drop to line       %s s" % spread(drops))
    print("  md5sum             %s s" % spread(sums))
    print("  throughput drop/md5sum %.3fx (per run %.3f-%.3f; goal >= 1.00)" %
          (statistics.median(sums) / statistics.median(drops), r[0], r[-1]))


def lateness(session, build):
    path = bench_file(1 << 30, "sumvane-bench-1GiB")
    pct = lambda v, q: v[min(len(v) - 1, len(v) * q // 100)] / 1000
    print("event loop (_NET_WM_PING round trips every 5 ms) while 1 GiB is digested:")
    for variant in VARIANTS:
        program = Program(session, build, variant)
        try:
            ping = Probe(session, [session.x_probe, "ping", program.window, "5"])
            time.sleep(1.0)
            idle = sorted(ping.take())
            program.drop([path], quiet=0.3, idle_cpu=100e6)
            busy = sorted(ping.take())
            ping.stop()
            # Once more without the pings, whose answers would count as the program's CPU: the
            # drop's time and CPU with this variant.
            wall, _, total = program.drop([path], quiet=0.3)
        finally:
            program.close()
        print("  %-28s idle p50 %.2f ms; busy: %d pings, p50 %.2f ms, p99 %.2f ms, max %.2f ms "
              "(goal p99 <= 16 ms); without pings: drop to line %.3f s at %.2f cores" %
              (variant[0], pct(idle, 50), len(busy), pct(busy, 50), pct(busy, 99),
               busy[-1] / 1000, wall, total / wall))


def many_files(session, build, count, runs):
    paths = small_files(count)
    md5sum_many(paths)  # warm the cache
    sums = []
    drops = {v[0]: [] for v in VARIANTS}
    cores = {v[0]: [] for v in VARIANTS}
    idle = {v[0]: [] for v in VARIANTS}
    checked, rss = set(), {}
    print("%d files of 4 KiB:" % count)
    for _ in range(runs):  # md5sum and every variant in turn, so drift hits all alike
        sums.append(md5sum_many(paths))
        for variant in VARIANTS:
            label = variant[0]
            program = Program(session, build, variant)
            try:
                wall, _, total = program.drop(paths, quiet=1.5)
                drops[label].append(wall)
                cores[label].append(total / wall)
                before = program.cpu_ns()
                time.sleep(1.0)
                idle[label].append((program.cpu_ns() - before) / 1e6)
                if label not in checked:  # every line, in order, with md5sum's digests
                    checked.add(label)
                    text = program.copy_all()
                    want = run("sh", "-c", 'printf "%s\\0" "$@" | xargs -0 md5sum', "sh",
                               *paths[:50])
                    lines = text.rstrip("\n").split("\n")
                    head = ["%s   %s" % (l[:32].upper(), l[34:])
                            for l in want.rstrip("\n").split("\n")]
                    ok = (len(lines) == count and lines[:50] == head and
                          all(l.endswith("/%d" % i) for i, l in enumerate(lines)))
                    print("  %-28s %d lines copied from the results list, in order: %s" %
                          (label, len(lines), "yes" if ok else "NO"))
                    rss[label] = program.status("VmRSS:")
            finally:
                program.close()
    print("  md5sum                       %s s" % spread(sums))
    for variant in VARIANTS:
        label = variant[0]
        ratios = sorted(d_ / m_ for d_, m_ in zip(drops[label], sums))
        print("  %-28s drop to last line %s s" % (label, spread(drops[label])))
        print("  %-28s %.2fx md5sum's time (per run %.2f-%.2f; goal <= 1.10), %.2f cores "
              "(range %.2f-%.2f; goal <= 1.3), idle afterwards %.1f ms CPU in 1 s, RSS with the "
              "lines %d KiB" %
              ("", statistics.median(drops[label]) / statistics.median(sums), ratios[0],
               ratios[-1], statistics.median(cores[label]), min(cores[label]),
               max(cores[label]), max(idle[label]), rss.get(label, -1)))


def huge_file_memory(session, build):
    path = os.path.join(TMP, "sumvane-bench-5GiB-sparse")
    with open(path, "wb") as out:
        out.truncate(5 << 30)
    program = Program(session, build)
    try:
        program.drop([bench_file(1 << 20, "sumvane-bench-1MiB")], quiet=0.5)  # every path once
        idle = program.status("VmRSS:")
        with open("/proc/%d/clear_refs" % program.proc.pid, "w") as f:
            f.write("5")  # the peak counts from here
        program.drop([path], quiet=0.5)
        peak = program.status("VmHWM:")
    finally:
        program.close()
        os.remove(path)
    print("5 GiB file: idle RSS %d KiB, peak while digesting %d KiB: +%d KiB (goal <= 4096)" %
          (idle, peak, peak - idle))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("build", nargs="?", default="build")
    parser.add_argument("--quick", action="store_true", help="fewer runs, 10,000 small files")
    parser.add_argument("--runs", type=int, help="runs of the 1 GiB and the many-files cases")
    parser.add_argument("--only", choices=["large", "cold", "lateness", "many", "memory"])
    parser.add_argument("--program", help="the program to measure (default: BUILD/ui/sumvane)")
    parser.add_argument("--against", action="append", default=[], metavar="PATH",
                        help="also measure the program at PATH")
    args = parser.parse_args()
    global PROGRAM
    PROGRAM = args.program and os.path.abspath(args.program)
    VARIANTS.extend((path, os.path.abspath(path)) for path in args.against)
    build = os.path.abspath(args.build)
    print("CPU: %s, %d cores" % (cpu_model(), os.cpu_count()))
    session = XSession(build)
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    try:
        if args.only in (None, "large"):
            large_file(session, build, args.runs or (3 if args.quick else 9))
        if args.only in (None, "cold"):
            cold_file(session, build, 3)
        if args.only in (None, "lateness"):
            lateness(session, build)
        if args.only in (None, "many"):
            many_files(session, build, 10000 if args.quick else 100000,
                       args.runs or (1 if args.quick else 3))
        if args.only in (None, "memory"):
            huge_file_memory(session, build)
    finally:
        session.close()


if __name__ == "__main__":
    main()
