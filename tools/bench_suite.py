"""The test suite's processor time, for tools/bench.py.

The workload stays fixed while the suite grows: the GoogleTest tests listed in
tools/bench-suite.txt (the suite's 715 on the day it was written), run as
`make test` runs them, through ctest. Two figures:

  - the processor time (user + system, of ctest and every process under it)
    of those tests;
  - the fixed cost of a test: that time less the time of the same tests run
    all in one process per test program with GoogleTest alone (their own work
    and nothing around it), per test. What is left is what keeping each test
    apart costs: ctest, starting and linking programs, the check of the
    globals after each test and a fresh process after a test that left one
    changed (tests/main/test_main.cpp), devices that boot cold there.

They replace the two families of device seconds per second (per wall second
and per CPU second, for the whole suite and for the earlier suite's 209 tests)
measured against the tree whose simulated threads were host threads: the
suite's cost is now watched in processor time, on a workload that does not
grow with the suite.
"""
import json
import os
import re
import resource
import subprocess
import sys
import time

WORKLOAD = os.path.join(os.path.dirname(os.path.abspath(__file__)), "bench-suite.txt")
CPU_TARGET_S = 10.0
FIXED_COST_TARGET_MS = 3.0
# The machine may be shared: each figure is the least of a few runs.
RUNS = 3

# The test main's own total (one a program), and GoogleTest's (one a process).
RAN = re.compile(r"^\[==========\] (\d+) tests? ran, in \d+ process", re.M)
GTEST_RAN = re.compile(r"^\[==========\] (\d+) tests? from \d+ test suites? ran", re.M)


def read_workload():
    tests = {}
    with open(WORKLOAD) as f:
        for line in f:
            if line.strip() and not line.startswith("#"):
                program, test = line.split()
                tests.setdefault(program, []).append(test)
    return tests


def cmake_quote(text):
    return "[==[" + str(text) + "]==]"


def ctest_file(build, workload):
    """The build's ctest tests that run the listed tests, restricted to them
    with a filter: a test program with all its tests (today's), or a single
    GoogleTest test (the tree before, one ctest test a test) when listed."""
    listing = subprocess.run(["ctest", "--test-dir", build, "--show-only=json-v1"], stdout=subprocess.PIPE,
                             text=True, check=True)
    lines = []
    for test in json.loads(listing.stdout)["tests"]:
        command = test.get("command")
        if not command:
            continue
        listed = workload.get(os.path.basename(command[0]))
        if not listed:
            continue
        if not any(arg.startswith("--gtest_filter=") for arg in command[1:]):
            command = command + ["--gtest_filter=" + ":".join(listed)]
        elif not any(arg == "--gtest_filter=" + name for arg in command[1:] for name in listed):
            continue
        properties = {p["name"]: p["value"] for p in test.get("properties", [])}
        lines.append("add_test(%s %s)" % (cmake_quote(test["name"]), " ".join(cmake_quote(a) for a in command)))
        kept = []
        for name in ("WORKING_DIRECTORY", "ENVIRONMENT", "SKIP_RETURN_CODE"):
            if name in properties:
                value = properties[name]
                kept.append("%s %s" % (name, cmake_quote(";".join(value) if isinstance(value, list) else value)))
        if kept:
            lines.append("set_tests_properties(%s PROPERTIES %s)" % (cmake_quote(test["name"]), " ".join(kept)))
    return "\n".join(lines) + "\n"


def cpu_of(commands_run):
    """Runs commands_run(); the processor time of every child it waited for."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    result = commands_run()
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    return (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime), result


def run_ctest(folder):
    """ctest over the workload: (tests that ran, ctest's exit code, its log)."""
    run = subprocess.run(["ctest", "--test-dir", folder, "-j2"], stdout=subprocess.DEVNULL, stderr=subprocess.STDOUT)
    # ctest keeps every test's output there, passed or not.
    with open(os.path.join(folder, "Testing", "Temporary", "LastTest.log"), errors="replace") as f:
        text = f.read()
    ran = sum(int(n) for n in RAN.findall(text)) or sum(int(n) for n in GTEST_RAN.findall(text))
    return ran, run.returncode, text


def run_in_one_process(build, workload):
    """Each program once with all its listed tests: (programs that failed, tests that ran)."""
    failed, ran = 0, 0
    for program, tests in sorted(workload.items()):
        # All in the program's own process, as GoogleTest's own main runs them.
        run = subprocess.run([os.path.join(build, "tests", program), "--gtest_filter=" + ":".join(tests),
                              "--in_this_process"], stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        ran += sum(int(n) for n in GTEST_RAN.findall(run.stdout))
        if run.returncode != 0:
            sys.stderr.write(run.stdout[-3000:])
            failed += 1
    return failed, ran


def suite_pass(build, work, figures):
    workload = read_workload()
    listed = sum(len(tests) for tests in workload.values())
    folder = os.path.join(work, "suite")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "CTestTestfile.cmake"), "w") as f:
        f.write(ctest_file(build, workload))

    suite_cpu, one_cpu = None, None
    for _ in range(RUNS):
        cpu, (ran, status, log) = cpu_of(lambda: run_ctest(folder))
        if status != 0 or ran != listed:
            sys.stderr.write(log[-4000:])
            figures.append(("test suite: listed tests that did not run or failed (%d of %d ran)" % (ran, listed),
                            max(listed - ran, 1), 0, "tests", True))
            return
        suite_cpu = cpu if suite_cpu is None else min(suite_cpu, cpu)
        cpu, (failed, ran) = cpu_of(lambda: run_in_one_process(build, workload))
        if failed or ran != listed:
            figures.append(("test suite: programs that failed with the listed tests in one process",
                            max(failed, 1), 0, "programs", True))
            return
        one_cpu = cpu if one_cpu is None else min(one_cpu, cpu)
    figures.append(("test suite: processor time of its %d tests of the day, as ctest runs them" % listed, suite_cpu,
                    CPU_TARGET_S, "CPU s", True))
    figures.append(("test suite: fixed cost of a test, beyond its work (%.2f CPU s in one process per program)" %
                    one_cpu, (suite_cpu - one_cpu) / listed * 1000, FIXED_COST_TARGET_MS, "CPU ms", True))
