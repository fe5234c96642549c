#!/usr/bin/env python3
"""The device's window on a real X server (Xvfb), driven as a user would.

Starts pocketpc-run in its window, then with real X input (xdotool): taps the
Start button and chooses "Notes", chooses "Reader" the same way, taps the
bar's menu button and chooses the second task, turns the screen (F2). After
each step it presses F3
(the device writes its own screenshot) and captures the X window with xwd:
every pixel of the window must equal the device's pixel under it.

Then, on a fresh device, it types: every printable ASCII character and a
few letters beyond it into the settings tool's edit, read back exactly, and
`12*3=` and `7-2` Return into the calculator, whose display must show 36
and 5.

Last, on a fresh device with "Tap and Hold Closes" chosen in the settings
tool: Notes from the Start menu, typed into, minimised with a tap on the
bar's close face and chosen again comes back as the same one window with
its text; after "Exit Trelo", "Trelo" in the Start menu brings the bar back
docked.

Runs itself under xvfb-run (a fresh X server, never the user's desktop).
Exits 77 (skipped) when xvfb-run, xdotool or xwd are missing.
"""
import argparse
import os
import queue
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import threading
import time
import zlib

SKIP = 77
SCALE = 2
WINDOW_LINE = re.compile(r'^\s*(\S+) "(.*)" \((-?\d+),(-?\d+)\)-\((-?\d+),(-?\d+)\) (visible|hidden) (\S*) pid')


def read_png(path):
    """(width, height, rows of RGB bytes) of an 8-bit RGB PNG without interlace."""
    data = open(path, "rb").read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
    pos, idat, width, height = 8, b"", 0, 0
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
            assert (depth, colour, interlace) == (8, 2, 0), "only 8-bit RGB without interlace"
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    raw = zlib.decompress(idat)
    stride, bpp = width * 3, 3
    rows, prev = [], bytes(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)]
        if kind != 0:  # the device writes unfiltered rows; other writers may not
            line = bytearray(line)
            for i in range(stride):
                a = line[i - bpp] if i >= bpp else 0
                b = prev[i]
                c = prev[i - bpp] if i >= bpp else 0
                if kind == 1:
                    line[i] = (line[i] + a) & 0xFF
                elif kind == 2:
                    line[i] = (line[i] + b) & 0xFF
                elif kind == 3:
                    line[i] = (line[i] + (a + b) // 2) & 0xFF
                elif kind == 4:
                    p = a + b - c
                    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                    line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 0xFF
            line = bytes(line)
        rows.append(line)
        prev = line
    return width, height, rows


def read_xwd(data):
    """(width, height, rows of RGB bytes) of an xwd dump of a TrueColor window."""
    fields = struct.unpack(">25I", data[:100])
    header_size, _, pixmap_format, depth, width, height = fields[:6]
    byte_order, bits_per_pixel, bytes_per_line = fields[7], fields[11], fields[12]
    red_mask, green_mask, blue_mask, ncolors = fields[14], fields[15], fields[16], fields[19]
    assert pixmap_format == 2 and bits_per_pixel == 32, f"a ZPixmap of 32 bits a pixel, not {bits_per_pixel}"
    start = header_size + ncolors * 12
    order = "<" if byte_order == 0 else ">"

    def shift(mask):
        return (mask & -mask).bit_length() - 1

    rs, gs, bs = shift(red_mask), shift(green_mask), shift(blue_mask)
    masks = (red_mask, green_mask, blue_mask)
    # Channels of 8 bits each on a byte of their own (the usual case): taken
    # out of the rows whole. Any other layout pixel by pixel.
    whole_bytes = all(m >> shift(m) == 0xFF and shift(m) % 8 == 0 for m in masks)
    offsets = [shift(m) // 8 if byte_order == 0 else 3 - shift(m) // 8 for m in masks]
    rows = []
    for y in range(height):
        line = data[start + y * bytes_per_line:start + y * bytes_per_line + width * 4]
        rgb = bytearray(width * 3)
        if whole_bytes:
            for channel, offset in enumerate(offsets):
                rgb[channel::3] = line[offset::4]
        else:
            values = struct.unpack(f"{order}{width}I", line)
            for x, v in enumerate(values):
                rgb[x * 3:x * 3 + 3] = bytes(((v & red_mask) >> rs, (v & green_mask) >> gs, (v & blue_mask) >> bs))
        rows.append(bytes(rgb))
    return width, height, rows


def scaled_row(row, scale):
    """An RGB row with every pixel repeated `scale` times."""
    out = bytearray(len(row) * scale)
    for copy in range(scale):
        for channel in range(3):
            out[copy * 3 + channel::3 * scale] = row[channel::3]
    return bytes(out)


def differing_pixels(shown, device, scale):
    """How many pixels of the X window (rows of RGB bytes) differ from the
    device's screen (rows of RGB bytes) under it, at `scale`:1."""
    wrong = 0
    for y, row in enumerate(shown):
        expected = scaled_row(device[y // scale], scale)
        if row != expected:
            wrong += sum(1 for x in range(0, len(row), 3) if row[x:x + 3] != expected[x:x + 3])
    return wrong


class Runner:
    """pocketpc-run in its window, its output read line by line."""

    def __init__(self, runner, device_dir):
        # On X, SDL connects to the session bus for input methods and keeps
        # that connection's memory until the process ends: in a sanitizer
        # build, leaks are left to the device's own tests.
        env = dict(os.environ)
        env["ASAN_OPTIONS"] = ":".join(filter(None, [env.get("ASAN_OPTIONS"), "detect_leaks=0"]))
        self.proc = subprocess.Popen(
            [runner, "--window", "--scale", str(SCALE), "--print-windows", "--quit-after", "300",
             "--device-dir", device_dir],
            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, env=env)
        self.lines = queue.Queue()
        self.log = []
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.proc.stdout:
            self.log.append(line.rstrip("\n"))
            self.lines.put(line.rstrip("\n"))
        self.lines.put(None)

    def wait_for(self, start, timeout=30):
        while True:
            try:
                line = self.lines.get(timeout=timeout)
            except queue.Empty:
                raise AssertionError(f"no line starting {start!r} within {timeout} s") from None
            if line is None:
                raise AssertionError(f"the runner ended before {start!r}")
            if line.startswith(start):
                return line

    def quit(self, failures):
        """F10 closes the window; the runner must end with 0."""
        xdo("key", "F10")
        self.wait_for("Closed after")
        if self.proc.wait(timeout=30) != 0:
            failures.append(f"the runner ended with {self.proc.returncode}")

    def stop(self):
        """Ends a runner a failed story left running."""
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()

    def screenshot(self):
        """Presses F3: (the title in front, the windows, the PNG's path) as the runner prints them."""
        xdo("key", "F3")
        # A sanitizer build on a loaded machine takes its time.
        line = self.wait_for("Screenshot: ", timeout=90)
        path = line[len("Screenshot: "):line.index(" (in front")]
        front = line[line.index('(in front: "') + 12:-2]
        return front, self.windows(), path

    def windows(self):
        """The window list printed after a screenshot: (class, title, rect, program, visible) each."""
        self.wait_for("Windows, topmost first:")
        windows = []
        while True:
            line = self.lines.get(timeout=10)
            if line is None or line == "(end of windows)":
                return windows
            m = WINDOW_LINE.match(line)
            assert m, f"not a window: {line!r}"
            cls, title, l, t, r, b, shown, program = m.groups()
            windows.append((cls, title, (int(l), int(t), int(r), int(b)), program, shown == "visible"))


def report(runner, failures, passed):
    """Prints what a story found; true when it failed."""
    if failures:
        print("runner output:\n  " + "\n  ".join(runner.log))
        print("FAILED:\n  " + "\n  ".join(failures))
        return True
    print(passed)
    return False


def xdo(*args):
    subprocess.run(["xdotool", *args], check=True)


def find_window(name, timeout=60):
    """The X window whose title matches `name`.

    xdotool's search walks every window of the server; one that is destroyed
    during the walk (SDL makes and drops helper windows while it starts, and a
    sanitizer build starts slowly) ends that search with an X error. So each
    search is tried again until the window is found or the time is up."""
    deadline = time.monotonic() + timeout
    while True:
        found = subprocess.run(["xdotool", "search", "--name", name], capture_output=True, text=True)
        if found.returncode == 0 and found.stdout.split():
            return found.stdout.split()[0]
        if time.monotonic() > deadline:
            raise AssertionError(f"no X window named {name!r} within {timeout} s: {found.stderr.strip()}")
        time.sleep(0.2)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runner", required=True)
    args = parser.parse_args()
    for tool in ("xvfb-run", "xdotool", "xwd"):
        if not shutil.which(tool):
            print(f"skipped: {tool} is not installed")
            return SKIP
    if os.environ.get("TRELO_IN_XVFB") != "1":
        env = dict(os.environ, TRELO_IN_XVFB="1")
        env.pop("WAYLAND_DISPLAY", None)
        return subprocess.run(["xvfb-run", "-a", "-s", "-screen 0 1024x768x24", sys.executable, __file__,
                               "--runner", args.runner], env=env).returncode

    failures = []
    with tempfile.TemporaryDirectory() as device_dir:
        runner = Runner(args.runner, device_dir)
        try:
            runner.wait_for("The device is in its window")
            window = find_window("^Pocket PC")

            def tap(x, y):
                """A tap of the real mouse on device point (x, y)."""
                xdo("mousemove", "--window", window, str(x * SCALE + 1), str(y * SCALE + 1), "click", "1")

            def step(name):
                """Screenshot the device (F3) and the X window; they must show the same.

                The device runs on while the X window is captured (a caret may
                blink in between): a capture that differs is taken again, a
                few times, before it counts as a difference."""
                for attempt in range(5):
                    xdo("key", "F3")
                    # A sanitizer build on a loaded machine takes its time.
                    line = runner.wait_for("Screenshot: ", timeout=90)
                    path = line[len("Screenshot: "):line.index(" (in front")]
                    front = line[line.index('(in front: "') + 12:-2]
                    windows = runner.windows()
                    xw, xh, shown = read_xwd(subprocess.run(["xwd", "-silent", "-id", window], check=True,
                                                            capture_output=True).stdout)
                    dw, dh, device = read_png(path)
                    if (xw, xh) != (dw * SCALE, dh * SCALE):
                        problem = f"the window is {xw}x{xh}, the screen {dw}x{dh} at {SCALE}:1"
                    else:
                        wrong = differing_pixels(shown, device, SCALE)
                        problem = f"{wrong} pixels of the X window differ from the device's screenshot" if wrong else ""
                    if not problem:
                        break
                if problem:
                    failures.append(f"{name}: {problem}")
                print(f"{name}: in front \"{front}\", window {xw}x{xh} checked against {path}"
                      f"{' (at the %d. capture)' % (attempt + 1) if attempt else ''}")
                return front, windows

            def menu_rows(windows, program, rows=None, row_height=None):
                """Centres of the rows of the open menu (class MNU) of `program`."""
                menu = next(((r, p) for c, _, r, p, v in windows if c == "MNU" and v), None)
                assert menu and menu[1] == program, f"no menu of {program} is open: {windows}"
                l, t, r, b = menu[0]
                height = row_height or (b - t - 2) // rows
                return [((l + r) // 2, t + 1 + i * height + height // 2) for i in range(rows or (b - t - 2) // height)]

            # Keys go where the pointer is (there is no window manager).
            xdo("mousemove", "--window", window, "0", "0")
            # A fresh device: the bar's first run waits for its settings tool,
            # whose sheet is answered with the ok button at the taskbar's right end.
            front, _ = step("the settings tool on the first run")
            if front != "Trelo Setup":
                failures.append(f"the first run showed \"{front}\", not the settings tool")
            tap(240 - 15, 13)
            step("the bar at start")
            tap(12, 13)  # the Start button
            _, windows = step("the Start menu open")
            # Calculator, Calendar, Contacts, Notes, Reader, Trelo, Trelo Setup, Windows Media
            rows = menu_rows(windows, "shell32.exe", rows=8)
            tap(*rows[3])
            front, _ = step("Notes chosen")
            if front != "Notes":
                failures.append(f"choosing Notes brought \"{front}\" to the front")
            tap(12, 13)
            tap(*rows[4])
            front, windows = step("Reader chosen")
            if front != "Reader":
                failures.append(f"choosing Reader brought \"{front}\" to the front")

            bar = next(r for c, _, r, _, _ in windows if c == "NuvikClass")
            tap(bar[0] + 5, (bar[1] + bar[3]) // 2)  # the bar's menu button
            _, windows = step("the task menu open")
            task_rows = menu_rows(windows, "Trelo.exe", row_height=22)  # 22 pixels a row at 96 dpi
            tap(*task_rows[1])  # the second task: Notes, behind Reader
            front, _ = step("the second task chosen")
            if front != "Notes":
                failures.append(f"the task menu's second row brought \"{front}\" to the front")

            xdo("key", "F2")  # the screen turns, and the window with it
            runner.wait_for("Screen turned to 320x240")
            _, windows = step("the screen turned")
            bar = next(r for c, _, r, _, _ in windows if c == "NuvikClass")
            if bar[2] != 320:
                failures.append(f"after the turn the bar ends at {bar[2]}, not at the screen's right end")

            runner.quit(failures)
        except Exception as e:  # report what the runner said
            failures.append(f"{type(e).__name__}: {e}")
        finally:
            runner.stop()
    if report(runner, failures, "the X window matched the device's screenshots at every step"):
        return 1
    return typing_story(args)


# Every printable ASCII character, and letters beyond it (e acute, u umlaut,
# sharp s, n tilde, Cyrillic Zhe), as a person types them. (xdotool types a
# letter beyond the keymap on a spare key bound to it alone, where X reads
# an accented Latin capital as its small letter: the accented ones are small.)
TYPED = "".join(chr(c) for c in range(0x20, 0x7F)) + "\u00e9\u00fc\u00df\u00f1\u0416"


def typing_story(args):
    """Real key strokes through the window: every printable character into
    the settings tool's edit, read back from the device's window list; then
    sums into the calculator, whose display is compared with the same
    number typed plainly."""
    failures = []
    with tempfile.TemporaryDirectory() as device_dir:
        runner = Runner(args.runner, device_dir)
        try:
            runner.wait_for("The device is in its window")
            window = find_window("^Pocket PC")

            def tap(x, y):
                xdo("mousemove", "--window", window, str(x * SCALE + 1), str(y * SCALE + 1), "click", "1")

            def shot():
                """The device's screenshot (F3): the program in front, the windows, the screen's rows."""
                front, windows, path = runner.screenshot()
                return front, windows, read_png(path)[2]

            def centre(rect):
                return (rect[0] + rect[2]) // 2, (rect[1] + rect[3]) // 2

            # The settings tool on the first run: its Images page has the
            # image file's edit, which the background image choice enables.
            xdo("mousemove", "--window", window, "0", "0")
            front, windows, _ = shot()
            if front != "Trelo Setup":
                raise AssertionError(f"the first run showed \"{front}\", not the settings tool")
            radio = next(r for c, t, r, _, _ in windows if c == "BUTTON" and t == "Show background image")
            tap(*centre(radio))
            edits = [r for c, _, r, _, v in windows if c == "EDIT" and v]
            edit = max(edits, key=lambda r: r[2] - r[0])  # the widest: the image file's
            tap(*centre(edit))
            # The letters beyond the keymap slowly: xdotool binds each to a
            # spare key for a moment, and the window must read it meanwhile.
            ascii_part = "".join(c for c in TYPED if ord(c) < 0x7F)
            xdo("type", "--delay", "20", ascii_part)
            xdo("type", "--delay", "300", TYPED[len(ascii_part):])
            _, windows, _ = shot()
            text = next((t for c, t, r, _, _ in windows if c == "EDIT" and r == edit), None)
            if text != TYPED:
                failures.append(f"the edit reads {text!r}, typed was {TYPED!r}")
            print(f"typed into the edit: {len(TYPED)} characters, read back {'the same' if text == TYPED else text!r}")

            # The calculator, from the Start menu (its first row).
            tap(12, 13)
            _, windows, _ = shot()
            menu = next(r for c, _, r, p, v in windows if c == "MNU" and v and p == "shell32.exe")
            tap((menu[0] + menu[2]) // 2, menu[1] + 8)

            def display(keys):
                """The screen below the taskbar after these keys (xdotool type, Return as a key)."""
                parts = keys.split("\n")
                for i, part in enumerate(parts):
                    if part:
                        xdo("type", "--delay", "20", part)
                    if i < len(parts) - 1:
                        xdo("key", "Return")
                front, _, rows = shot()
                if front != "":
                    raise AssertionError(f"\"{front}\" is in front, not the calculator")
                return rows[26:]

            for sums, result, wrong in (("12*3=", "36", "1283"), ("7-2\n", "5", "72")):
                shown = display(sums)
                xdo("key", "Escape")
                plain = display(result)
                xdo("key", "Escape")
                other = display(wrong)
                xdo("key", "Escape")
                if shown != plain:
                    failures.append(f"after {sums!r} the calculator does not show {result}")
                if shown == other:
                    failures.append(f"after {sums!r} the calculator shows {wrong}")
                print(f"calculator: {sums!r} shows {result}" + ("" if shown == plain else " NOT"))

            runner.quit(failures)
        except Exception as e:  # report what the runner said
            failures.append(f"{type(e).__name__}: {e}")
        finally:
            runner.stop()
    if report(runner, failures, "what was typed through the window reached the programs exactly"):
        return 1
    return notes_and_bar_story(args)


def notes_and_bar_story(args):
    """One copy of Notes and a bar that comes back, through the window.

    With "Tap and Hold Closes" chosen in the settings tool, a tap on the
    bar's close face minimises Notes; Notes chosen again in the Start menu
    brings back the same window with what was typed. "Exit Trelo" in the
    bar's menu ends the bar, and "Trelo" in the Start menu starts it again,
    docked at the taskbar's right end."""
    failures = []
    typed = "Milk, eggs and bread"
    with tempfile.TemporaryDirectory() as device_dir:
        runner = Runner(args.runner, device_dir)
        try:
            runner.wait_for("The device is in its window")
            window = find_window("^Pocket PC")

            def tap(x, y):
                xdo("mousemove", "--window", window, str(x * SCALE + 1), str(y * SCALE + 1), "click", "1")

            def centre(rect):
                return (rect[0] + rect[2]) // 2, (rect[1] + rect[3]) // 2

            def start_menu_row(name):
                """Opens the Start menu and taps the row of `name`."""
                tap(12, 13)
                _, windows, _ = runner.screenshot()
                # Calculator, Calendar, Contacts, Notes, Reader, Trelo, Trelo Setup, Windows Media
                names = ["Calculator", "Calendar", "Contacts", "Notes", "Reader", "Trelo", "Trelo Setup",
                         "Windows Media"]
                menu = next(((r, p) for c, _, r, p, v in windows if c == "MNU" and v), None)
                assert menu and menu[1] == "shell32.exe", f"the Start menu is not open: {windows}"
                l, t, r, b = menu[0]
                height = (b - t - 2) // len(names)
                tap((l + r) // 2, t + 1 + names.index(name) * height + height // 2)

            def notes(windows):
                """Notes' main windows, each as whether it stands before the
                desktop (a minimised window goes behind it), and the texts
                of their edits."""
                desktop = next(i for i, w in enumerate(windows) if w[0] == "DesktopExplorerWindow")
                mains = [i < desktop and v for i, (c, t, r, p, v) in enumerate(windows)
                         if p == "notes.exe" and t == "Notes"]
                edits = [t for c, t, r, p, v in windows if p == "notes.exe" and c == "EDIT"]
                return mains, edits

            def bar(windows):
                return next((r for c, _, r, _, v in windows if c == "NuvikClass" and v), None)

            # The first run's settings tool: its Buttons page (the second tab
            # along the sheet's bottom, at 96 dpi) has "Tap and Hold Closes".
            xdo("mousemove", "--window", window, "0", "0")
            front, windows, _ = runner.screenshot()
            if front != "Trelo Setup":
                raise AssertionError(f"the first run showed \"{front}\", not the settings tool")
            tap(80, 282)
            _, windows, _ = runner.screenshot()
            hold = next((r for c, t, r, _, v in windows if c == "BUTTON" and t == "Tap and Hold Closes" and v), None)
            if not hold:
                raise AssertionError(f"the Buttons page shows no \"Tap and Hold Closes\": {windows}")
            tap(*centre(hold))
            tap(240 - 15, 13)  # the sheet's ok
            _, windows, _ = runner.screenshot()
            if not bar(windows):
                raise AssertionError(f"the bar did not dock after the settings tool's ok: {windows}")

            start_menu_row("Notes")
            front, _, _ = runner.screenshot()
            if front != "Notes":
                raise AssertionError(f"choosing Notes brought \"{front}\" to the front")
            xdo("type", "--delay", "20", typed)
            _, windows, _ = runner.screenshot()
            _, edits = notes(windows)
            if edits != [typed]:
                failures.append(f"Notes' edit reads {edits!r}, typed was {typed!r}")

            # A tap on the close face: with tap-and-hold closing on, it minimises.
            close = bar(windows)
            tap(close[2] - 7, (close[1] + close[3]) // 2)
            front, windows, _ = runner.screenshot()
            mains, edits = notes(windows)
            if front == "Notes" or mains != [False]:
                failures.append(f"a tap on the close face left \"{front}\" in front, Notes before the desktop: {mains}")
            print(f"Notes minimised by a tap: \"{front}\" in front")

            start_menu_row("Notes")
            front, windows, _ = runner.screenshot()
            mains, edits = notes(windows)
            if front != "Notes" or mains != [True] or edits != [typed]:
                failures.append(f"Notes chosen again: \"{front}\" in front, Notes before the desktop: {mains}, "
                                f"its edit {edits!r}")
            print(f"Notes chosen again: {len(mains)} window, its edit {edits!r}")

            # "Exit Trelo", the task menu's last row.
            menu_button = bar(windows)
            tap(menu_button[0] + 5, (menu_button[1] + menu_button[3]) // 2)
            _, windows, _ = runner.screenshot()
            menu = next(((r, p) for c, _, r, p, v in windows if c == "MNU" and v), None)
            if not menu or menu[1] != "Trelo.exe":
                raise AssertionError(f"the bar's menu is not open: {windows}")
            l, t, r, b = menu[0]
            tap((l + r) // 2, b - 1 - 10)  # plain rows are 20 pixels at 96 dpi
            ended = runner.wait_for("Trelo ended", timeout=90)
            if ended != "Trelo ended with exit code 0.":
                failures.append(f"after \"Exit Trelo\" the runner says {ended!r}")
            _, windows, _ = runner.screenshot()
            if bar(windows):
                failures.append("the bar is still there after \"Exit Trelo\"")

            start_menu_row("Trelo")
            runner.wait_for("Trelo started.", timeout=90)
            _, windows, _ = runner.screenshot()
            docked = bar(windows)
            taskbar = next((r for c, _, r, _, v in windows if c == "HHTaskBar" and v), None)
            if not docked or docked[2] != taskbar[2] or docked[1] != taskbar[1] or docked[3] != taskbar[3]:
                failures.append(f"Trelo started from the Start menu: the bar is at {docked}, the taskbar at {taskbar}")
            print(f"Trelo started again from the Start menu: the bar at {docked}")

            runner.quit(failures)
        except Exception as e:  # report what the runner said
            failures.append(f"{type(e).__name__}: {e}")
        finally:
            runner.stop()
    if report(runner, failures, "one copy of Notes came back with its text; the bar came back from the Start menu"):
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
