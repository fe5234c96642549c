#!/usr/bin/env python3
"""Runs the device's benchmark and checks every figure against its target.

    python3 tools/bench.py [--build DIR] [--no-suite] [--no-window] [SCENARIO]

Five passes over a built tree:
  1. trelo_bench under callgrind: instructions of each Measure();
  2. trelo_bench under strace -f: system calls of each MeasureSystemCalls();
  3. the test suite's processor time on a fixed workload, and the fixed cost
     of one test (tools/bench_suite.py, which says what these replaced);
     skipped with --no-suite or a SCENARIO;
  4. the device in its window on Xvfb, left alone for 20 s with the bar and
     its meter running: the share of one core it takes (skipped with
     --no-window or a SCENARIO, or without xvfb-run);
  5. the random runs (trelo-simulate) of a fixed set of seeds: seeds a
     second on two cores, from their CPU seconds (skipped like the suite).
Prints one line per figure (label, value, target, ok/OVER) and exits 1 when a
figure misses its target.
"""
import argparse
import bench_suite
import glob
import os
import re
import resource
import subprocess
import sys
import tempfile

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
            bench_suite.suite_pass(options.build, work, figures)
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
