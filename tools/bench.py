#!/usr/bin/env python3
"""Runs the device's benchmark and checks every figure against its target.

    python3 tools/bench.py [--build DIR] [--no-suite] [--no-window] [SCENARIO]

Five passes over a built tree:
  1. trelo_bench under callgrind: instructions of each Measure();
  2. trelo_bench under strace -f: system calls of each MeasureSystemCalls();
  3. the test suite, each device's final time totalled: device seconds per
     wall second and per CPU second, for the whole suite of today and for the
     suite as it was when the baseline was measured (the tests listed in
     tools/bench-earlier-suite.txt, run alone); skipped with --no-suite or a
     SCENARIO;
  4. the device in its window on Xvfb, left alone for 20 s with the bar and
     its meter running: the share of one core it takes (skipped with
     --no-window or a SCENARIO, or without xvfb-run);
  5. the random runs (trelo-simulate) of a fixed set of seeds: seeds a
     second on two cores, from their CPU seconds (skipped like the suite).
Prints one line per figure (label, value, target, ok/OVER) and exits 1 when a
figure misses its target.
"""
import argparse
import glob
import json
import os
import re
import resource
import subprocess
import sys
import tempfile
import time

# The suite's device time per second on the device whose simulated threads
# were host threads: its 209 tests, 93 device s, run by that tree's own suite
# pass on this 2-core machine, unloaded, medians of three runs (84.2, 84.6 and
# 70.3 per wall second; 56.9, 57.9 and 49.2 per CPU second). The first
# figure recorded, 44 per wall second, was an estimate from a loaded run and
# half the real one. The targets are 20 times these.
SUITE_BASELINE_WALL = 84.2
SUITE_BASELINE_CPU = 56.9
EARLIER_SUITE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "bench-earlier-suite.txt")

figures = []  # (label, value, target, unit, lowerIsBetter)


def bench_lines(text):
    for line in text.splitlines():
        parts = line.split("\t")
        if parts and parts[0] == "BENCH":
            yield parts[1:]


def callgrind_pass(binary, args, work):
    out = os.path.join(work, "callgrind.out")
    env = dict(os.environ, TRELO_BENCH_STRACE="0")
    run = subprocess.run(
        ["valgrind", "--tool=callgrind", "--collect-atstart=no", "--callgrind-out-file=" + out, binary] + args,
        env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    if run.returncode != 0:
        sys.stderr.write(run.stderr[-4000:])
        sys.exit("bench: trelo_bench failed under callgrind")
    dumps = {}
    for path in glob.glob(out + ".*"):
        label, total = None, None
        with open(path, errors="replace") as f:
            for line in f:
                if line.startswith("desc: Trigger: Client Request: "):
                    label = line[len("desc: Trigger: Client Request: "):].rstrip("\n")
                elif line.startswith("totals:") or (total is None and line.startswith("summary:")):
                    total = int(line.split()[1])
        if label is not None and total is not None:
            dumps[label] = total
    for fields in bench_lines(run.stdout):
        if fields[0] == "measure":
            label, target = fields[1], float(fields[2])
            if label not in dumps:
                sys.exit("bench: no callgrind dump for " + label)
            figures.append((label, dumps[label], target, "instructions", True))
        elif fields[0] == "report":
            label, value, target, unit, lower = fields[1:6]
            figures.append((label, float(value), float(target), unit, lower == "lower"))


MARKER = re.compile(r'write\(-1, "trelo-bench-(begin|end) (.*?)"')


def strace_pass(binary, args, work):
    log = os.path.join(work, "strace.log")
    env = dict(os.environ, TRELO_BENCH_STRACE="1")
    run = subprocess.run(["strace", "-f", "-qq", "-s", "200", "-o", log, binary] + args,
                         env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    if run.returncode != 0:
        sys.stderr.write(run.stderr[-4000:])
        sys.exit("bench: trelo_bench failed under strace")
    counts, open_label = {}, None
    with open(log, errors="replace") as f:
        for line in f:
            m = MARKER.search(line)
            if m:
                open_label = m.group(2) if m.group(1) == "begin" else None
                if open_label is not None:
                    counts[open_label] = 0
                continue
            # A call strace shows in two halves counts once, at its start.
            if open_label is not None and "resumed>" not in line and "+++" not in line and "---" not in line:
                counts[open_label] += 1
    for fields in bench_lines(run.stdout):
        if fields[0] == "syscalls":
            label, target = fields[1], float(fields[2])
            figures.append((label, counts.get(label, 0), target, "calls", True))


def run_side_by_side(commands, work, name):
    """Runs the commands side by side: (device s, wall s, CPU s, programs that failed, their output)."""
    times = os.path.join(work, name + "-device-times.txt")
    open(times, "w").close()
    env = dict(os.environ, TRELO_DEVICE_TIME_FILE=times)
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.monotonic()
    runs = [subprocess.Popen(list(c), env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
            for c in commands]
    failed = 0
    outputs = []
    for run in runs:
        output = run.communicate()[0]
        outputs.append(output)
        if run.returncode != 0:
            sys.stderr.write(output[-2000:])
            failed += 1
    wall = time.monotonic() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    with open(times) as f:
        device_s = sum(int(line) for line in f if line.strip()) / 1000
    return device_s, wall, cpu, failed, outputs


def suite_figures(label, device_s, wall, cpu):
    figures.append(("%s: device seconds per wall second (%.0f device s in %.2f wall s)" % (label, device_s, wall),
                    device_s / wall, 20 * SUITE_BASELINE_WALL, "s/s", False))
    figures.append(("%s: device seconds per CPU second (%.2f CPU s)" % (label, cpu),
                    device_s / cpu, 20 * SUITE_BASELINE_CPU, "s/s", False))


def suite_pass(build, work):
    """Runs each test program of the suite once, all of them side by side;
    then the tests of the earlier suite alone, the same work as the baseline."""
    listing = subprocess.run(["ctest", "--test-dir", build, "--show-only=json-v1"], stdout=subprocess.PIPE,
                             text=True, check=True)
    # A GoogleTest program runs once with all its tests; any other test runs as ctest would run it.
    commands = set()
    for test in json.loads(listing.stdout)["tests"]:
        command = test.get("command")
        if not command:
            continue
        if any(arg.startswith("--gtest_filter=") for arg in command[1:]):
            commands.add((command[0], "--gtest_brief=1"))
        else:
            commands.add(tuple(command))
    device_s, wall, cpu, failed, _ = run_side_by_side(sorted(commands), work, "suite")
    figures.append(("test suite: test programs with failures", failed, 0, "programs", True))
    suite_figures("test suite", device_s, wall, cpu)

    earlier = {}
    with open(EARLIER_SUITE) as f:
        for line in f:
            if line.strip() and not line.startswith("#"):
                program, test = line.split()
                earlier.setdefault(program, []).append(test)
    commands = [(os.path.join(build, "tests", program), "--gtest_filter=" + ":".join(tests))
                for program, tests in sorted(earlier.items())]
    device_s, wall, cpu, failed, outputs = run_side_by_side(commands, work, "earlier")
    # A test renamed or removed would leave the workload smaller without a word.
    ran = sum(int(m) for out in outputs for m in re.findall(r"^\[==========\] (\d+) tests? from \d+ test suites? ran",
                                                              out, re.M))
    listed = sum(len(tests) for tests in earlier.values())
    figures.append(("earlier suite: listed tests that did not run or failed", listed - ran + failed, 0, "tests",
                    True))
    suite_figures("earlier suite (%d tests)" % listed, device_s, wall, cpu)


# The random runs: a fixed set of seeds, two at a time as `make simulate`
# runs them. With --jobs 2 each seed keeps one core busy, so on an idle
# 2-core machine seeds per wall second are 2 x seeds per CPU second; CPU
# seconds (the runs' own, their children's) are what a shared machine
# leaves steady. The baseline did 6 a second (1.1G instructions a seed).
SIMULATE_SEEDS = 60
SIMULATE_TARGET = 25


def simulate_pass(build, work):
    binary = os.path.join(build, "harness", "trelo-simulate")
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    run = subprocess.run([binary, "--first", "1", "--seeds", str(SIMULATE_SEEDS), "--minutes", "10", "--jobs", "2",
                          "--out", work], stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    failed = len(re.findall(r"^seed \d+ FAILED", run.stdout, re.M))
    if run.returncode != 0:
        sys.stderr.write(run.stdout[-4000:])
        failed = failed or SIMULATE_SEEDS  # the tool itself failed
    figures.append(("random runs: seeds that failed of %d" % SIMULATE_SEEDS, failed, 0, "seeds", True))
    figures.append(("random runs: seeds a second on 2 idle cores (2 x %d seeds / %.2f CPU s)" % (SIMULATE_SEEDS, cpu),
                    2 * SIMULATE_SEEDS / cpu, SIMULATE_TARGET, "seeds/s", False))


# An idle device in its window sleeps until its next timer or input.
IDLE_WINDOW_SECONDS = 20
IDLE_WINDOW_TARGET_PERCENT = 5.0


def window_pass(build, work):
    """The device's window left alone: the processor time it takes."""
    import shutil
    if not shutil.which("xvfb-run"):
        print("bench: no xvfb-run, so no idle window figure", file=sys.stderr)
        return
    runner = os.path.join(build, "harness", "pocketpc-run")
    run = subprocess.run(["xvfb-run", "-a", "-s", "-screen 0 1024x768x24", runner, "--window", "--meter",
                          "--device-dir", os.path.join(work, "device"), "--quit-after", str(IDLE_WINDOW_SECONDS)],
                         stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    match = re.search(r"Closed after ([\d.]+) s: ([\d.]+) s of processor time, ([\d.]+)% of one core", run.stdout)
    if run.returncode != 0 or not match:
        sys.stderr.write(run.stdout[-2000:])
        figures.append(("idle window: runs that failed", 1, 0, "runs", True))
        return
    figures.append(("idle window: share of one core over %s s with the bar and its meter" % match.group(1),
                    float(match.group(3)), IDLE_WINDOW_TARGET_PERCENT, "%", True))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default="build")
    parser.add_argument("--no-suite", action="store_true")
    parser.add_argument("--no-window", action="store_true")
    parser.add_argument("scenario", nargs="?")
    options = parser.parse_args()
    binary = os.path.join(options.build, "bench", "trelo_bench")
    if not os.access(binary, os.X_OK):
        sys.exit("bench: no " + binary + "; build first")
    args = [options.scenario] if options.scenario else []
    with tempfile.TemporaryDirectory(prefix="trelo-bench-") as work:
        callgrind_pass(binary, args, work)
        strace_pass(binary, args, work)
        if not options.no_suite and not options.scenario:
            suite_pass(options.build, work)
        if not options.no_window and not options.scenario:
            window_pass(options.build, work)
        if not options.no_suite and not options.scenario:
            simulate_pass(options.build, work)
    over = 0
    width = max(len(f[0]) for f in figures) if figures else 0
    for label, value, target, unit, lower in figures:
        ok = value <= target if lower else value >= target
        over += not ok
        print("%-*s %12s %-13s target %s %-10s %s" % (width, label, "{:,.6g}".format(value), unit,
                                                      "<=" if lower else ">=", "{:,.6g}".format(target),
                                                      "ok" if ok else "OVER"))
    return 1 if over else 0


if __name__ == "__main__":
    sys.exit(main())
