#!/usr/bin/env python3
"""The device runner (pocketpc-run) and the random runs' tool as a user
meets them: bad input refused in one clear line with a non-zero exit and no
abort, what the runner says of the battery, the memory and the bar, and its
output in order through a pipe.

Usage: runner_test.py --runner PATH --simulate PATH
"""
import argparse
import os
import re
import subprocess
import sys
import tempfile
import unittest

RUNNER = SIMULATE = None


def run(args, env_drop=(), env_add=None, tool=None, timeout=120):
    """Runs a tool with stdout and stderr in one pipe, as a user's terminal
    or a script would see them; returns (exit code, output)."""
    env = {k: v for k, v in os.environ.items() if k not in env_drop}
    env.update(env_add or {})
    p = subprocess.run([tool or RUNNER] + args, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, env=env,
                       timeout=timeout)
    return p.returncode, p.stdout.decode("utf-8", "replace")


NO_DISPLAY = ("DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER")


class RunnerRefusesBadInput(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.device = os.path.join(self.folder.name, "device")

    def tearDown(self):
        self.folder.cleanup()

    def test_each_mistake_is_one_line_and_a_non_zero_exit(self):
        a_file = os.path.join(self.folder.name, "a-file")
        with open(a_file, "w") as f:
            f.write("x")
        cases = [
            (["--bogus"], 2, r"pocketpc-run: unknown option --bogus \(see --help\)"),
            (["--size", "20000x20000"], 2, r"pocketpc-run: --size takes sides from 100 to 1024 pixels \(see --help\)"),
            (["--size", "100000x100000"], 2, r"pocketpc-run: --size takes sides from 100 to 1024 pixels"),
            (["--size", "99x320"], 2, r"pocketpc-run: --size takes sides from 100 to 1024 pixels"),
            (["--device-dir", ""], 2, r"pocketpc-run: --device-dir needs a folder \(see --help\)"),
            (["--device-dir", a_file], 1, r"pocketpc-run: cannot use .*a-file as the device's folder: .+"),
            (["--device-dir", a_file + "/below"], 1, r"pocketpc-run: cannot use .*a-file/below as the device's folder"),
            # A parent nobody may write in, whoever runs the test.
            (["--device-dir", "/proc/trelo-device"], 1, r"pocketpc-run: cannot use /proc/trelo-device as the device's folder"),
            (["--battery", "120"], 2, r"pocketpc-run: --battery takes percentages up to 100"),
            (["--fail", "Nothing"], 2, r"pocketpc-run: --fail: no call named Nothing"),
            (["--window", "--device-dir", self.device], 1, r"pocketpc-run: --window needs a display \(DISPLAY is not set\)"),
        ]
        for args, code, message in cases:
            with self.subTest(args=args):
                status, out = run(args, env_drop=NO_DISPLAY)
                self.assertEqual(status, code, out)
                lines = out.splitlines()
                self.assertEqual(len(lines), 1, out)
                self.assertRegex(lines[0], "^" + message)
        # Nothing was written where the empty folder would have put it.
        self.assertFalse(os.path.exists("registry.reg"))

    def test_a_screenshot_that_cannot_be_written_fails_the_run_and_is_said_in_order(self):
        status, out = run(["--headless", "--seconds", "0", "--device-dir", self.device,
                           "--screenshot", "/proc/trelo-screen.png"])
        self.assertEqual(status, 1, out)
        lines = out.splitlines()
        error = lines.index("pocketpc-run: cannot write the screenshot /proc/trelo-screen.png")
        # After the windows it lists, before the bar is ended.
        self.assertLess(max(i for i, l in enumerate(lines) if l.startswith("Windows at")), error)
        self.assertGreater(next(i for i, l in enumerate(lines) if l.startswith("Choosing \"Exit Trelo\"")), error)


class RunnerSaysWhatItSet(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.device = os.path.join(self.folder.name, "device")

    def tearDown(self):
        self.folder.cleanup()

    def test_battery_and_memory_are_printed_as_given(self):
        cases = [
            (["--battery", "none"], r"^no battery \(flags 0x80, on battery\), memory \d+% free"),
            (["--battery", "unknown"], r"^battery unknown "),
            (["--battery", "55", "--memory-free", "90"], r"^battery 55% .*, memory 90% free \("),
            (["--memory-free", "33"], r", memory 33% free \("),
        ]
        for args, line in cases:
            with self.subTest(args=args):
                status, out = run(["--headless", "--seconds", "0", "--device-dir", self.device] + args)
                self.assertEqual(status, 0, out)
                self.assertTrue(any(re.search(line, l) for l in out.splitlines()), out)

    def test_a_bar_that_never_appears_is_reported_with_its_exit_code(self):
        for extra in ([], ["--window", "--quit-after", "1"]):
            with self.subTest(extra=extra):
                status, out = run(["--seconds", "0", "--device-dir", self.device, "--fail", "CreateWindow:2"] + extra,
                                  env_drop=("DISPLAY", "WAYLAND_DISPLAY"), env_add={"SDL_VIDEODRIVER": "dummy"})
                self.assertEqual(status, 0, out)
                self.assertRegex(out, r"Trelo ended with exit code \d+\.")

    def test_lists_step_once_a_device_second_in_the_window_too(self):
        status, out = run(["--window", "--quit-after", "3", "--device-dir", self.device, "--battery", "80,60",
                           "--memory-free", "50,40"],
                          env_drop=("DISPLAY", "WAYLAND_DISPLAY"), env_add={"SDL_VIDEODRIVER": "dummy"})
        self.assertEqual(status, 0, out)
        self.assertRegex(out, r"at 1 s: battery 60% .*memory 40% free")


class SimulateRefusesAFolderItCannotUse(unittest.TestCase):
    def test_a_missing_folder_is_made_and_an_impossible_one_refused_once(self):
        with tempfile.TemporaryDirectory() as folder:
            made = os.path.join(folder, "new", "logs")
            status, out = run(["--seeds", "1", "--seconds", "5", "--no-shrink", "--out", made], tool=SIMULATE)
            self.assertEqual(status, 0, out)
            self.assertNotIn("FAILED", out)
            self.assertTrue(os.path.isdir(made))
        status, out = run(["--seeds", "50", "--seconds", "5", "--out", "/proc/trelo-logs"], tool=SIMULATE)
        self.assertEqual(status, 2, out)
        self.assertEqual(out.splitlines(), [out.splitlines()[0]], out)
        self.assertRegex(out, r"^trelo-simulate: cannot write logs into /proc/trelo-logs: ")
        self.assertNotIn("FAILED", out)


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--runner", required=True)
    parser.add_argument("--simulate", required=True)
    known, rest = parser.parse_known_args()
    RUNNER, SIMULATE = known.runner, known.simulate
    os.chdir(tempfile.mkdtemp(prefix="runner-test-"))  # where an empty folder would have written
    unittest.main(argv=[sys.argv[0]] + rest)
