#!/usr/bin/python3
"""ctest's view of the real-session tests: one ctest test per pytest test, named
smoke.<File>[.<parameters' id>].<behaviour> (test_windows.py's
test_main_window_frame_centred_on_screen[kwin.2x] is
smoke.Windows.kwin.2x.main_window_frame_centred_on_screen).

A test that has a session to itself is run by its ctest test. Tests that share one run of the
program (a fixture of module or class scope that yields: what they share has to be set up and
torn down) run together once per parameter, as the ctest test smoke.<File>[.<params>].run, which
sets up a ctest fixture and records each test's result; each of its tests is then a ctest test
that requires that fixture and tells the recorded result (exit code 77, ctest's skip, for a
skipped one). The run passes whenever its tests could run, failed or not: its tests' verdicts
carry their failures, and a failed run would keep them from being told.

  ctest_bridge.py discover SESSIONS_DIR OUTPUT.cmake   writes the add_test calls (at configure
                                                       time, from pytest's collection)
  ctest_bridge.py verdict RESULTS NODE_ID              one recorded result
and, loaded into pytest with `-p ctest_bridge`, --ctest-results RESULTS records the results."""
import inspect
import json
import os
import sys

import pytest

# Fixtures that yield at these scopes hold what a run's tests share.
SHARED_SCOPES = ("class", "module", "package")
SKIPPED = 77
# What runs a session: one X server at a time (ctest's other tests may run beside it).
RUN_PROPERTIES = 'LABELS smoke RUN_SERIAL ON ENVIRONMENT "${SUMVANE_SESSIONS_ENVIRONMENT}"'


# The plugin: results recorded for the verdicts ---------------------------------------------------

def pytest_addoption(parser):
    parser.addoption("--ctest-results", metavar="FILE",
                     help="record each test's result in FILE, for ctest_bridge.py verdict; the "
                          "run then passes whenever its tests could run")


class Recorder:
    def __init__(self, path):
        self.path = path
        self.results = {}
        if os.path.exists(path):
            os.remove(path)  # a result of an earlier run is no verdict of this one

    @pytest.hookimpl
    def pytest_runtest_logreport(self, report):
        result = self.results.setdefault(report.nodeid, {"outcome": "passed", "text": [],
                                                         "output": [], "seconds": 0.0})
        result["seconds"] += report.duration
        # A phase's report also holds the sections of the phases before it.
        for title, content in report.sections:
            section = "--- %s\n%s" % (title, content.rstrip("\n"))
            if content.strip() and section not in result["output"]:
                result["output"].append(section)
        if report.failed:
            result["outcome"] = "failed"
            result["text"].append("%s failed:\n%s" % (report.when, report.longreprtext))
        elif report.skipped and result["outcome"] == "passed":
            result["outcome"] = "skipped"
            reason = report.longrepr[2] if isinstance(report.longrepr, tuple) else report.longreprtext
            result["text"].append("skipped: %s" % reason)

    @pytest.hookimpl
    def pytest_runtest_logfinish(self, nodeid):
        # After every test, so that what ran before a timeout keeps its verdict.
        with open(self.path + ".new", "w") as out:
            json.dump(self.results, out, ensure_ascii=False, indent=1)
        os.replace(self.path + ".new", self.path)

    @pytest.hookimpl(trylast=True)
    def pytest_sessionfinish(self, session, exitstatus):
        if exitstatus == pytest.ExitCode.TESTS_FAILED:
            session.exitstatus = pytest.ExitCode.OK


def pytest_configure(config):
    path = config.getoption("--ctest-results")
    if path:
        config.pluginmanager.register(Recorder(os.path.abspath(path)), "ctest-results")


def verdict(results_path, node_id):
    try:
        with open(results_path) as recorded:
            result = json.load(recorded).get(node_id)
    except (OSError, ValueError):
        result = None
    if result is None:
        print("no result for %s: its run (the ctest test ending in .run) did not get to it" % node_id)
        return 1
    for part in result["output"] + result["text"]:
        print(part)
    print("%s %s in %.1f s" % (node_id, result["outcome"], result["seconds"]))
    return {"passed": 0, "skipped": SKIPPED}.get(result["outcome"], 1)


# Discovery: the ctest tests, from pytest's collection ---------------------------------------------

class Collector:
    def __init__(self):
        self.items = []

    @pytest.hookimpl
    def pytest_collection_finish(self, session):
        self.items = list(session.items)


def shares_a_run(item):
    for definitions in item._fixtureinfo.name2fixturedefs.values():
        fixture = definitions[-1]
        if fixture.scope in SHARED_SCOPES and inspect.isgeneratorfunction(fixture.func):
            return True
    return False


def ctest_prefix(item):
    """smoke.<File>[.<Class>][.<params>]"""
    module = os.path.splitext(os.path.basename(str(item.path)))[0]
    words = module[len("test_"):] if module.startswith("test_") else module
    parts = ["smoke", "".join(word.capitalize() for word in words.split("_"))]
    if item.cls is not None:
        parts.append(item.cls.__name__)
    callspec = getattr(item, "callspec", None)
    if callspec is not None:
        parts.append(callspec.id)
    return ".".join(parts)


def behaviour(item):
    name = item.originalname
    return name[len("test_"):] if name.startswith("test_") else name


def cmake_quoted(text):
    return '"%s"' % text.replace("\\", "\\\\").replace('"', '\\"').replace("$", "\\$").replace(";", "\\;")


def discover(sessions_dir, output):
    sessions_dir = os.path.abspath(sessions_dir)
    collector = Collector()
    code = pytest.main(["--collect-only", "-q", "-p", "no:cacheprovider", "--rootdir", sessions_dir,
                        sessions_dir], plugins=[collector])
    if code != 0:
        return code
    results_dir = os.path.join(os.path.dirname(os.path.abspath(output)), "sessions")
    lines = ["# Written by tests/sessions/ctest_bridge.py from pytest's collection: not to be edited.",
             "file(MAKE_DIRECTORY %s)" % cmake_quoted(results_dir)]
    runs = {}  # prefix: its items, in pytest's order
    for item in collector.items:
        node = os.path.join(sessions_dir, item.nodeid)
        name = "%s.%s" % (ctest_prefix(item), behaviour(item))
        if shares_a_run(item):
            runs.setdefault(ctest_prefix(item), []).append((name, node))
            continue
        lines.append("add_test(NAME %s COMMAND ${SUMVANE_SESSIONS_PYTEST} %s)" % (
            name, cmake_quoted(node)))
        lines.append("set_tests_properties(%s PROPERTIES TIMEOUT 120 SKIP_REGULAR_EXPRESSION %s %s)" % (
            name, cmake_quoted(r"SKIPPED \[1\]"), RUN_PROPERTIES))
    for prefix, members in runs.items():
        results = os.path.join(results_dir, prefix + ".json")
        run = prefix + ".run"
        fixture = "sessions." + prefix
        lines.append("add_test(NAME %s COMMAND ${SUMVANE_SESSIONS_PYTEST} --ctest-results %s %s)" % (
            run, cmake_quoted(results), " ".join(cmake_quoted(node) for _, node in members)))
        # A minute for the session and the program, and up to 10 s a test.
        lines.append("set_tests_properties(%s PROPERTIES TIMEOUT %d FIXTURES_SETUP %s %s)" % (
            run, 60 + 10 * len(members), fixture, RUN_PROPERTIES))
        for name, node in members:
            lines.append("add_test(NAME %s COMMAND ${SUMVANE_SESSIONS_VERDICT} %s %s)" % (
                name, cmake_quoted(results), cmake_quoted(os.path.relpath(node, sessions_dir))))
            lines.append("set_tests_properties(%s PROPERTIES TIMEOUT 30 FIXTURES_REQUIRED %s "
                         "SKIP_RETURN_CODE %d LABELS smoke)" % (name, fixture, SKIPPED))
    with open(output, "w") as out:
        out.write("\n".join(lines) + "\n")
    return 0


def main(argv):
    if len(argv) == 4 and argv[1] == "discover":
        return discover(argv[2], argv[3])
    if len(argv) == 4 and argv[1] == "verdict":
        return verdict(argv[2], argv[3])
    sys.stderr.write(__doc__.split("\n\n")[-1] + "\n")
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
