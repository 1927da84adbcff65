"""The soak's session: the real-session harness's (tests/harness/xsession.py), with openbox on a
screen of SCREEN, the tools in UTF-8 and the program in the locale under test; and the pings that
measure how late the program answers."""
import os
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "harness"))

from xsession import XSession  # noqa: E402

SCREEN = (1280, 1024)


def soak_session(locale, x_probe):
    # The program runs in `locale`; the tools always in UTF-8, as the titles are matched. The
    # helpers of a sanitized build (drag source, probe) would report the toolkit's leaks when
    # they end; the program itself never runs its exit handlers.
    session = XSession(screen="%dx%dx24" % SCREEN, prefix="sumvane-soak-", x_probe=x_probe,
                       environment={"LANGUAGE": None, "LC_ALL": "C.UTF-8",
                                    "ASAN_OPTIONS": "detect_leaks=0"})
    session.program_locale = locale
    return session


class Probe:
    """x_probe ping: each round trip in µs, collected on a thread. x_probe gives up on an answer
    after a second and reports that second; runs of such give how long the program was deaf."""

    UNANSWERED_US = 1000000

    def __init__(self, session, window, interval_ms):
        self.proc = session.popen([session.x_probe, "ping", window, str(interval_ms)],
                                  stdout=subprocess.PIPE, text=True)
        self.lock = threading.Lock()
        self.round_trips = []
        self.times = []
        self.unanswered_run = 0
        self.longest_unanswered_run = 0
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.proc.stdout:
            parts = line.split()
            if len(parts) == 2 and parts[0] == "ping":
                us = int(parts[1])
                with self.lock:
                    self.round_trips.append(us)
                    self.times.append(time.time())
                    self.unanswered_run = self.unanswered_run + 1 if us >= self.UNANSWERED_US else 0
                    self.longest_unanswered_run = max(self.longest_unanswered_run,
                                                      self.unanswered_run)

    def deaf_seconds(self):
        """The longest time, in whole seconds, that the program answered no ping."""
        with self.lock:
            return self.longest_unanswered_run

    def values(self):
        with self.lock:
            return list(self.round_trips)

    def late(self, over_us):
        """(time answered, µs) of each answer later than `over_us`."""
        with self.lock:
            return [(t, us) for t, us in zip(self.times, self.round_trips) if us > over_us]

    def stop(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
