#!/usr/bin/python3
"""Slow, cold storage: the real program (in Xvfb under openbox, a real XDND drop; the time from
the drop to the last result line painted, as bench/real_program_bench.py takes it) beside md5sum
over the same files in the same run, interleaved, on
- the tests' file system (tests/tools/FaultyFs.cpp) serving a local folder with a delay on every
  lookup, open and read, caching as a network file system does (a fresh mount for every timed
  run, so each starts cold): 1,000 files of 64 KiB at 5 ms and at 1 ms, one file of 256 MiB and
  four at 5 ms;
- the local disk with the page cache dropped before every timed run (as root): 20,000 files of
  4 KiB.
Beside them, the storage's own limit: 16 reader threads reading every file once, in the same
state (fresh mount, or dropped cache).

    bench/slow_storage_bench.py [BUILD_DIR] [--runs N] [--only CASE] [--against PATH]...

--against PATH adds the program at PATH (another build) to every case, interleaved. Needs root
(mounting, dropping the page cache) and faulty_fs (built where libfuse3 is).
"""
import argparse
import concurrent.futures
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import real_program_bench as rpb  # noqa: E402  its session, program driver and helpers

TMP = os.environ.get("TMPDIR", "/tmp")
KIB, MIB = 1024, 1024 * 1024


def folder_of_files(name, count, size):
    """`count` files of `size` bytes of their own, made once under $TMPDIR: (folder, names,
    size)."""
    folder = os.path.join(TMP, "sumvane-bench-%s" % name)
    os.makedirs(folder, exist_ok=True)
    names = ["%05d" % i for i in range(count)]
    for n in names:
        path = os.path.join(folder, n)
        if not os.path.exists(path) or os.path.getsize(path) != size:
            with open(path, "wb") as out:
                for _ in range(max(1, size // (4 * MIB))):
                    out.write(os.urandom(min(size, 4 * MIB)))
    return folder, names, size


class SlowMount:
    """faulty_fs serving `folder` with `delay_ms` on every request, mounted afresh for each use."""

    def __init__(self, faulty_fs, folder, delay_ms):
        self.faulty_fs, self.folder, self.delay_ms = faulty_fs, folder, delay_ms
        self.work = tempfile.mkdtemp(prefix="sumvane-slow-")
        self.mount = os.path.join(self.work, "mnt")
        os.makedirs(self.mount)
        self.listing = os.path.join(self.work, "empty.list")
        open(self.listing, "w").close()
        self.proc = None

    def __enter__(self):
        # Faults are for the listed files only, and none is listed; --pid names this process.
        self.proc = subprocess.Popen([
            self.faulty_fs, "--pid", str(os.getpid()), "--files", self.listing,
            "--backing", self.folder, "--delay", str(self.delay_ms), "--cache", "60",
            self.mount, "-f", "-o", "ro,fsname=slow_fs"],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.time() + 10
        while not os.path.ismount(self.mount):
            if time.time() > deadline or self.proc.poll() is not None:
                raise RuntimeError("faulty_fs did not mount")
            time.sleep(0.05)
        return self

    def __exit__(self, *_):
        subprocess.run(["fusermount3", "-u", "-z", self.mount], capture_output=True)
        self.proc.terminate()
        self.proc.wait()

    def paths(self, names):
        return [os.path.join(self.mount, n) for n in names]

    def close(self):
        shutil.rmtree(self.work, ignore_errors=True)


def read_all(paths, size, readers=16):
    """Seconds for `readers` threads to read every file once: the storage's own limit (an upper
    bound: the threads' own cost is in it). A big file is read in parts of 16 MiB side by side;
    one reader a file would meet the file system's own limit of requests in flight a reader."""
    parts = [(path, offset) for path in paths for offset in range(0, max(1, size), 16 * MIB)]

    def read(part):
        fd = os.open(part[0], os.O_RDONLY)
        try:
            piece = min(MIB, size)
            for at in range(part[1], part[1] + 16 * MIB, piece):
                if len(os.pread(fd, piece, at)) < piece:
                    break
        finally:
            os.close(fd)
    start = time.perf_counter()
    with concurrent.futures.ThreadPoolExecutor(readers) as pool:
        list(pool.map(read, parts))
    return time.perf_counter() - start


def program_time(session, build, variant, paths):
    program = rpb.Program(session, build, variant)
    try:
        return program.drop(paths, quiet=1.0)[0]
    finally:
        program.close()


def report(title, times, goal):
    sums = times.pop("md5sum")
    print(title)
    print("  md5sum             %s s" % rpb.spread(sums))
    alone = times.pop("storage")
    print("  storage, 16 readers %s s" % rpb.spread(alone))
    for label, values in times.items():
        ratios = sorted(v / m for v, m in zip(values, sums))
        print("  %-18s %s s: %.2fx md5sum's time (per run %.2f-%.2f; goal <= %.2f), %.2f s over "
              "the storage's limit" % (label, rpb.spread(values),
                                       statistics.median(values) / statistics.median(sums),
                                       ratios[0], ratios[-1], goal,
                                       statistics.median(values) - statistics.median(alone)))


def fuse_case(session, build, faulty_fs, title, folder, names, size, delay_ms, runs, goal):
    slow = SlowMount(faulty_fs, folder, delay_ms)
    times = {"md5sum": [], "storage": []}
    try:
        for _ in range(runs):  # interleaved, so the shared machine's drift hits all alike
            with slow:
                times["md5sum"].append(rpb.md5sum_many(slow.paths(names)))
            with slow:
                times["storage"].append(read_all(slow.paths(names), size))
            for variant in rpb.VARIANTS:
                with slow:
                    times.setdefault(variant[0], []).append(
                        program_time(session, build, variant, slow.paths(names)))
    finally:
        slow.close()
    report(title, times, goal)


def cold_case(session, build, runs):
    folder, names, _ = folder_of_files("20000-files-4KiB", 20000, 4 * KIB)
    paths = [os.path.join(folder, n) for n in names]
    times = {"md5sum": [], "storage": []}
    for _ in range(runs):
        rpb.drop_page_cache()
        times["md5sum"].append(rpb.md5sum_many(paths))
        rpb.drop_page_cache()
        times["storage"].append(read_all(paths, 4 * KIB))
        for variant in rpb.VARIANTS:
            rpb.drop_page_cache()
            times.setdefault(variant[0], []).append(program_time(session, build, variant, paths))
    report("cold local disk (page cache dropped), 20,000 files of 4 KiB:", times, 0.70)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("build", nargs="?", default="build")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--only", choices=["small-5ms", "small-1ms", "cold", "big-1", "big-4"])
    parser.add_argument("--against", action="append", default=[], metavar="PATH",
                        help="also measure the program at PATH")
    args = parser.parse_args()
    rpb.VARIANTS.extend((path, os.path.abspath(path)) for path in args.against)
    build = os.path.abspath(args.build)
    faulty_fs = os.path.join(build, "tests", "faulty_fs")
    if os.geteuid() != 0 or not os.access(faulty_fs, os.X_OK):
        raise SystemExit("needs root and %s" % faulty_fs)
    print("CPU: %s, %d cores (shared with other work: loads vary)" % (rpb.cpu_model(),
                                                                      os.cpu_count()))
    session = rpb.XSession(build)
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    small = folder_of_files("1000-files-64KiB", 1000, 64 * KIB)
    try:
        if args.only in (None, "small-5ms"):
            fuse_case(session, build, faulty_fs, "FUSE, 5 ms a request, 1,000 files of 64 KiB:",
                      *small, 5, args.runs, 0.40)
        if args.only in (None, "small-1ms"):
            fuse_case(session, build, faulty_fs, "FUSE, 1 ms a request, 1,000 files of 64 KiB:",
                      *small, 1, args.runs, 0.45)
        if args.only in (None, "cold"):
            cold_case(session, build, args.runs)
        if args.only in (None, "big-1"):
            fuse_case(session, build, faulty_fs, "FUSE, 5 ms a request, one file of 256 MiB:",
                      *folder_of_files("1-file-256MiB", 1, 256 * MIB), 5, args.runs, 0.60)
        if args.only in (None, "big-4"):
            fuse_case(session, build, faulty_fs, "FUSE, 5 ms a request, 4 files of 256 MiB:",
                      *folder_of_files("4-files-256MiB", 4, 256 * MIB), 5, args.runs, 0.55)
    finally:
        session.close()


if __name__ == "__main__":
    main()
