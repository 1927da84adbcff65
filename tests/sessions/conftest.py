"""The fixture every real-session test uses: a session of the harness (tests/harness/xsession.py:
an X server, a window manager, a private bus and private folders) on a desktop
(program_driver.Desktop: a window manager on a screen or on monitors, or a Wayland compositor;
and a scale), with the real program started in it.

- `session_desktop`: openbox at 1x unless a module or a test parametrises it (indirectly, with
  program_driver.desktops(...) or pytest.param(Desktop(...), id=...)) or overrides it.
- `program_session`: a fresh session and program for one test (program_driver.ProgramSession).
- `shared_program_session`: the same, one for all the tests of a module on one desktop, which run
  in their order against it: for checks that follow one run of the program, where a session for
  each would cost seconds apiece.
- `main_window_pings`: program_session's main window sent a _NET_WM_PING every 20 ms from
  before the test's first step (program_driver.PingRecorder; its stop() gives the round trips).
- `@pytest.mark.program(...)` says how the program starts: started=False (the test starts it),
  locale="zh_CN.GBK", env={...} (None unsets a name), accessibility=True (the AT-SPI bus started
  and switched on first, as a screen reader does).

The built programs come from the environment ctest sets (SUMVANE_PROGRAM, SUMVANE_DRAG_SOURCE,
SUMVANE_CLIPBOARD_MANAGER, SUMVANE_X_PROBE, SUMVANE_FAULTY_FS, SUMVANE_ARTIFACTS), or else from
the build folder `build/` of this tree. When a test fails, the tails of its session's logs are in
its report.
"""
import os
import subprocess

import pytest

from program_driver import Desktop, ProgramSession, wait_until

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))


class BuiltPrograms:
    def __init__(self):
        build = os.path.join(ROOT, "build")

        def path(name, default):
            return os.environ.get(name) or os.path.join(build, default)
        self.program = path("SUMVANE_PROGRAM", "ui/sumvane")
        self.drag_source = path("SUMVANE_DRAG_SOURCE", "tests/drag_source")
        self.clipboard_manager = path("SUMVANE_CLIPBOARD_MANAGER", "tests/clipboard_manager")
        self.x_probe = path("SUMVANE_X_PROBE", "tests/x_probe")
        # Built only where libfuse3 is: the tests that need it skip without it.
        self.faulty_fs = path("SUMVANE_FAULTY_FS", "tests/faulty_fs")
        self.artifacts = path("SUMVANE_ARTIFACTS", "artifacts")
        self.accessible_tree = os.path.join(ROOT, "tests", "tools", "AccessibleTree.py")


def pytest_configure(config):
    config.addinivalue_line("markers", "program(started=True, locale=None, env=None, "
                            "accessibility=False): how program_session starts the program")


@pytest.fixture(scope="session")
def built_programs():
    built = BuiltPrograms()
    for path in (built.program, built.drag_source, built.clipboard_manager, built.x_probe):
        if not os.access(path, os.X_OK):
            pytest.fail("%s is not built (build the tree first, or set the SUMVANE_* paths)" % path)
    return built


@pytest.fixture(scope="module")
def session_desktop(request):
    return getattr(request, "param", Desktop())


def start_accessibility_bus(session):
    """The accessibility bus on the session's private bus, switched on as a screen reader does."""
    session.daemon("at-spi", ["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"])

    def switched_on():
        return subprocess.run(
            ["dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus", "/org/a11y/bus",
             "org.freedesktop.DBus.Properties.Set", "string:org.a11y.Status", "string:IsEnabled",
             "variant:boolean:true"], env=session.env, capture_output=True).returncode == 0
    assert wait_until(switched_on, 5), "the accessibility bus did not start"


def open_program_session(request, built, desktop):
    marker = request.node.get_closest_marker("program")
    options = dict(marker.kwargs) if marker else {}
    session = desktop.open_session(built.x_probe)
    program_session = ProgramSession(session, built, desktop)
    try:
        if options.get("accessibility"):
            start_accessibility_bus(session)
        env = dict(options.get("env") or {})
        if options.get("locale"):
            env["LC_ALL"] = options["locale"]
        if options.get("started", True):
            program_session.start(env=env)
    except BaseException:
        program_session.close()
        raise
    return program_session


@pytest.fixture
def program_session(request, built_programs, session_desktop):
    opened = open_program_session(request, built_programs, session_desktop)
    yield opened
    opened.close()


@pytest.fixture
def main_window_pings(program_session):
    recorder = program_session.record_pings()
    yield recorder
    recorder.stop()


@pytest.fixture(scope="module")
def shared_program_session(request, built_programs, session_desktop):
    opened = open_program_session(request, built_programs, session_desktop)
    yield opened
    opened.close()


@pytest.hookimpl(hookwrapper=True)
def pytest_runtest_makereport(item, call):
    """A failed test's report carries the tails of its session's logs."""
    outcome = yield
    report = outcome.get_result()
    if not report.failed:
        return
    for name in ("program_session", "shared_program_session"):
        opened = getattr(item, "funcargs", {}).get(name)
        if isinstance(opened, ProgramSession):
            tails = opened.s.log_tails()
            if tails:
                report.sections.append(("Captured session logs (%s)" % call.when, tails))
