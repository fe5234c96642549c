#!/usr/bin/env python3
"""The behaviour probe (win32/probe/behaviour.cpp) on the device and under
Wine, side by side: one line for each item, saying whether the two agree.

The device's run is the platform test that runs the probe there
(BehaviourProbeTest, in build/tests/platform_tests), which writes its report
to the file TRELO_PROBE_REPORT names. The Windows run builds the same source
with mingw-w64, runs it under Wine on a headless X server (xvfb-run) in a
prefix of its own, and reads the report back from Wine's registry, where the
probe keeps it.

    tests/win32/probe_compare.py [--build build] [--work build/probe]

Exits 0 when every item agrees, 1 when some differ, 2 when a run failed,
77 when wine, xvfb-run or the toolchain are missing.
"""
import argparse
import os
import shutil
import signal
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
TARGET = "x86_64-w64-mingw32"
KEY = "HKCU\\Software\\Trelo Probe"


def parse(text):
    """The report's "name: value" lines as (name, value) pairs, in order."""
    items = []
    for line in text.replace(";", "\n").splitlines():
        line = line.strip()
        if not line:
            continue
        name, _, value = line.partition(": ")
        items.append((name, value))
    return items


def device_report(build, work):
    out = os.path.join(work, "device.txt")
    if os.path.exists(out):
        os.remove(out)
    tests = os.path.join(build, "tests", "platform_tests")
    run = subprocess.run([tests, "--gtest_filter=BehaviourProbeTest.*"], env=dict(os.environ, TRELO_PROBE_REPORT=out),
                         capture_output=True, text=True, timeout=300)
    if run.returncode != 0 or not os.path.exists(out):
        sys.stderr.write(run.stdout[-4000:] + run.stderr[-4000:])
        raise RuntimeError("the probe did not run to its end on the device")
    with open(out) as f:
        return f.read()


def build_exe(work):
    exe = os.path.join(work, "behaviour.exe")
    cxx = [TARGET + "-g++"]
    if shutil.which("ccache"):
        cxx = ["ccache"] + cxx
    subprocess.run(cxx + ["-std=c++20", "-O2", "-g0", "-DUNICODE", "-D_UNICODE", "-Wall", "-Wextra", "-Werror",
                          "-Iplatform/include", "-Iplatform/win32", "win32/probe/behaviour.cpp",
                          "win32/aygshell/standin.cpp", "-mwindows", "-municode", "-static", "-static-libgcc",
                          "-static-libstdc++", "-o", exe, "-lcomctl32", "-lcomdlg32", "-lshell32", "-lole32",
                          "-luuid", "-lgdi32", "-luser32", "-ladvapi32"], cwd=ROOT, check=True, timeout=300)
    return exe


def run_timed(command, env, timeout):
    """Runs a command in a session of its own; on timeout ends that session."""
    process = subprocess.Popen(command, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                               start_new_session=True)
    try:
        out, err = process.communicate(timeout=timeout)
    except subprocess.TimeoutExpired:
        os.killpg(process.pid, signal.SIGKILL)
        process.communicate()
        raise RuntimeError(f"Wine did not finish within {timeout} s: {' '.join(command[:4])} ...")
    return process.returncode, out, err


def wine_report(work, exe):
    prefix = os.path.join(work, "wine")
    env = dict(os.environ, WINEPREFIX=prefix, WINEARCH="win64", WINEDEBUG="-all",
               WINEDLLOVERRIDES="mscoree,mshtml=")
    if not os.path.exists(os.path.join(prefix, "system.reg")):
        run_timed(["xvfb-run", "-a", "sh", "-c", "wineboot -i; wineserver -w"], env, 300)
    script = (f'wine reg delete "{KEY}" /f >/dev/null 2>&1; '
              f'wine "{exe}"; echo "exit=$?"; '
              f'wine reg query "{KEY}" /v Report; wineserver -w')
    code, out, err = run_timed(["xvfb-run", "-a", "sh", "-c", script], env, 120)
    report = None
    for line in out.splitlines():
        if "REG_SZ" in line and line.strip().startswith("Report"):
            report = line.split("REG_SZ", 1)[1].strip()
    if "exit=0" not in out or report is None:
        sys.stderr.write(out[-4000:] + err[-4000:])
        raise RuntimeError("the probe did not report under Wine")
    with open(os.path.join(work, "wine.txt"), "w") as f:
        f.write("\n".join(f"{n}: {v}" for n, v in parse(report)) + "\n")
    return report


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default="build")
    parser.add_argument("--work", default=None, help="default: BUILD/probe")
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    work = os.path.abspath(args.work or os.path.join(build, "probe"))
    for tool in ("wine", "wineserver", "xvfb-run", TARGET + "-g++"):
        if not shutil.which(tool):
            print(f"probe_compare: {tool} not found; skipped")
            return 77
    os.makedirs(work, exist_ok=True)
    try:
        device = parse(device_report(build, work))
        wine = parse(wine_report(work, build_exe(work)))
    except (RuntimeError, subprocess.CalledProcessError, subprocess.TimeoutExpired) as problem:
        print(f"probe_compare: {problem}", file=sys.stderr)
        return 2

    seen = dict(wine)
    names = [n for n, _ in device] + [n for n, _ in wine if n not in dict(device)]
    ours = dict(device)
    differ = skipped = 0
    for name in names:
        a, b = ours.get(name), seen.get(name)
        if a is not None and a == b and a.startswith("not probed"):
            skipped += 1
            print(f"skip    {name}: {a}")
        elif a == b:
            print(f"agree   {name}: {a}")
        else:
            differ += 1
            print(f"DIFFER  {name}: device {a if a is not None else '(missing)'}, "
                  f"wine {b if b is not None else '(missing)'}")
    print(f"{len(names) - differ - skipped} of {len(names) - skipped} items agree ({skipped} not probed); "
          f"reports in {work}/device.txt and {work}/wine.txt")
    return 1 if differ else 0


if __name__ == "__main__":
    sys.exit(main())
