#!/usr/bin/env python3
"""Stories of the Windows build under Wine, on Xvfb, driven with the real X
pointer and read back through the probe (wintop.exe) and screenshots.

The programs run in a Wine desktop of the handheld's size (240 x 320), the
stand-in shell (shell32.exe, named as the handheld's shell) making the taskbar, the desktop and the
Start menu. Wine's first start (wineboot) happens here, in a prefix under
the build folder; every wait is bounded.

    tests/win32/wine_stories.py --programs build/win32 --work build/wine \
        --device-runner build/harness/pocketpc-run [--screenshots DIR]

Each story ends by comparing the probe's window list with the device's after
the same story, as the device's runner tells it.

Exits 77 (skipped) when wine, Xvfb, xdotool or xwd are missing.
"""
import argparse
import os
import select
import shutil
import struct
import subprocess
import sys
import time
import zlib


SKIP = 77
WIDTH, HEIGHT = 240, 320
BAR = 26          # the taskbar's height at 96 dpi
BAR_WIDTH = 29    # the bar window's width at 96 dpi
FOLDER = "C:\\Trelo"
# The settings sheet's "Register to Startup" button on its first page, on the
# sheet placed below the taskbar at 96 dpi.
REGISTER_TO_STARTUP = (87, 207)


class StoryFailed(Exception):
    pass


def read_xwd(data):
    """(width, height, rows of RGB bytes) of an xwd dump of a TrueColor screen
    of 24 or 32 bits a pixel, blue, green and red each on a byte of its own."""
    fields = struct.unpack(">25I", data[:100])
    header_size, width, height = fields[0], fields[4], fields[5]
    byte_order, bits_per_pixel, bytes_per_line = fields[7], fields[11], fields[12]
    masks = fields[14:17]
    ncolors = fields[19]
    if bits_per_pixel not in (24, 32) or any(m >> ((m & -m).bit_length() - 1) != 0xFF for m in masks):
        raise StoryFailed(f"cannot read a screen of {bits_per_pixel} bits a pixel")
    step = bits_per_pixel // 8
    shifts = [(m & -m).bit_length() - 1 for m in masks]
    offsets = [s // 8 if byte_order == 0 else step - 1 - s // 8 for s in shifts]
    start = header_size + ncolors * 12
    rows = []
    for y in range(height):
        line = data[start + y * bytes_per_line:start + y * bytes_per_line + width * step]
        rgb = bytearray(width * 3)
        for channel, offset in enumerate(offsets):
            rgb[channel::3] = line[offset::step]
        rows.append(bytes(rgb))
    return width, height, rows


def write_png(path, width, height, rows):
    raw = b"".join(b"\0" + row for row in rows)
    chunk = (lambda kind, body: struct.pack(">I", len(body)) + kind + body +
             struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
                chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


class Wine:
    def __init__(self, work, programs):
        self.work = os.path.abspath(work)
        self.prefix = os.path.join(self.work, "prefix")
        self.programs = programs
        self.env = dict(os.environ, WINEPREFIX=self.prefix, WINEARCH="win64", WINEDEBUG="-all",
                        # No downloads of Mono or Gecko on the first start.
                        WINEDLLOVERRIDES="mscoree,mshtml=")
        self.env.pop("WAYLAND_DISPLAY", None)
        self.xvfb = None
        self.started = []
        self.probe = None

    def run(self, args, timeout=60, **kw):
        return subprocess.run(args, env=self.env, timeout=timeout, **kw)

    def start_display(self):
        read, write = os.pipe()
        self.xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "640x480x24", "-nolisten",
                                      "tcp"], pass_fds=(write,), stderr=subprocess.DEVNULL)
        os.close(write)
        number = b""
        deadline = time.time() + 30
        while not number.endswith(b"\n") and time.time() < deadline:
            number += os.read(read, 16)
        os.close(read)
        self.env["DISPLAY"] = ":" + number.decode().strip()

    def boot(self):
        """The prefix's first start, and the desktop of the handheld's size."""
        os.makedirs(self.work, exist_ok=True)
        start = time.time()
        if not os.path.exists(os.path.join(self.prefix, "system.reg")):
            self.run(["wineboot", "-i"], timeout=300, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.run(["wineserver", "-w"], timeout=120)
        self.boot_seconds = time.time() - start
        reg = os.path.join(self.work, "desktop.reg")
        with open(reg, "w") as f:
            f.write("REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Wine\\Explorer]\n\"Desktop\"=\"PocketPC\"\n\n"
                    "[HKEY_CURRENT_USER\\Software\\Wine\\Explorer\\Desktops]\n"
                    f"\"PocketPC\"=\"{WIDTH}x{HEIGHT}\"\n\n")
        self.run(["wine", "regedit", "/S", reg], timeout=120, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.run(["wineserver", "-w"], timeout=120)

    def install(self):
        """The programs into C:\\Trelo, the settings and start-up shortcut of an earlier run gone."""
        folder = os.path.join(self.prefix, "drive_c", "Trelo")
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(folder)
        for name in os.listdir(self.programs):
            if name.endswith(".exe"):
                shutil.copy(os.path.join(self.programs, name), folder)
        self.run(["wine", "reg", "delete", "HKCU\\Software\\Trelo", "/f"], stdout=subprocess.DEVNULL,
                 stderr=subprocess.DEVNULL)
        for root, _, files in os.walk(os.path.join(self.prefix, "drive_c", "users")):
            if "Trelo.lnk" in files and root.lower().endswith("startup"):
                os.remove(os.path.join(root, "Trelo.lnk"))

    def startup_shortcut(self):
        """The text of Trelo's shortcut in the start-up folder; None without one."""
        for root, _, files in os.walk(os.path.join(self.prefix, "drive_c", "users")):
            if "Trelo.lnk" in files and root.lower().endswith("startup"):
                with open(os.path.join(root, "Trelo.lnk"), encoding="latin-1") as f:
                    return f.read()
        return None

    def start(self, program, *args):
        process = subprocess.Popen(["wine", FOLDER + "\\" + program, *args], env=self.env,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.started.append(process)
        return process

    def windows(self, menu=False):
        """The probe's lines: windows (visible ones), children of the taskbar, the foreground.

        The probe stays running and answers each request with a list ending in
        "end"; a Wine program's start costs seconds on a busy machine."""
        if self.probe is None or self.probe.poll() is not None:
            self.probe = subprocess.Popen(["wine", FOLDER + "\\wintop.exe", "watch"], env=self.env,
                                          stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                          text=True, bufsize=1)
        self.probe.stdin.write("menu\n" if menu else "list\n")
        self.probe.stdin.flush()
        lines = []
        deadline = time.time() + 60
        while time.time() < deadline:
            ready, _, _ = select.select([self.probe.stdout], [], [], max(0.0, deadline - time.time()))
            if not ready:
                break
            line = self.probe.stdout.readline()
            if not line or line.strip() == "end":
                break
            lines.append(line)
        else:
            raise StoryFailed("the window probe did not answer within 60 s")
        result = {"windows": [], "children": [], "foreground": None, "menu": None}
        for line in lines:
            kind, _, rest = line.strip().partition(" ")
            fields = rest.split("|")
            if kind == "window" and len(fields) == 6 and fields[4] == "1":
                result["windows"].append((fields[0], fields[1], tuple(map(int, fields[2].split(","))), fields[3]))
            elif kind == "child" and len(fields) == 4:
                result["children"].append((fields[0], fields[1], tuple(map(int, fields[2].split(","))),
                                           fields[3] == "1"))
            elif kind == "foreground" and len(fields) == 3:
                result["foreground"] = (fields[0], fields[1])
            elif kind == "menu" and len(fields) == 2:
                result["menu"] = (tuple(map(int, fields[0].split(","))), int(fields[1]))
        return result

    def wait_for(self, what, test, timeout=90, menu=False):
        deadline = time.time() + timeout
        last = None
        while time.time() < deadline:
            last = self.windows(menu)
            if test(last):
                return last
            time.sleep(0.3)
        raise StoryFailed(f"{what} (waited {timeout} s); last windows: {last}")

    def origin(self):
        """Where the Wine desktop's window sits on the X screen."""
        out = subprocess.run(["xdotool", "search", "--name", "Wine desktop"], env=self.env, capture_output=True,
                             text=True, timeout=20).stdout.split()
        for window in out:
            geometry = subprocess.run(["xdotool", "getwindowgeometry", "--shell", window], env=self.env,
                                      capture_output=True, text=True, timeout=20).stdout
            values = dict(line.split("=", 1) for line in geometry.split() if "=" in line)
            if int(values.get("WIDTH", 0)) == WIDTH and int(values.get("HEIGHT", 0)) == HEIGHT:
                return int(values["X"]), int(values["Y"])
        return 0, 0

    def tap(self, x, y):
        ox, oy = self.origin()
        subprocess.run(["xdotool", "mousemove", str(ox + x), str(oy + y), "click", "1"], env=self.env, timeout=20,
                       check=True)

    def key(self, *keys):
        subprocess.run(["xdotool", "key", *keys], env=self.env, timeout=20, check=True)

    def grab(self):
        """The Wine desktop's pixels: rows of RGB bytes."""
        data = subprocess.run(["xwd", "-silent", "-root"], env=self.env, capture_output=True, timeout=30,
                              check=True).stdout
        _, _, rows = read_xwd(data)
        ox, oy = self.origin()
        return [row[ox * 3:(ox + WIDTH) * 3] for row in rows[oy:oy + HEIGHT]]

    def screenshot(self, path, rows=None):
        rows = rows or self.grab()
        write_png(path, WIDTH, len(rows), rows)

    def end_programs(self):
        """Every Wine program ended, as a handheld switched off; the prefix
        (its files and registry) stays."""
        if self.probe:
            self.probe.stdin.close()
            try:
                self.probe.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.probe.kill()
            self.probe = None
        try:
            self.run(["wineserver", "-k"], timeout=30)
            self.run(["wineserver", "-w"], timeout=30)
        except subprocess.TimeoutExpired:
            pass
        for process in self.started:
            try:
                process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                process.kill()
        self.started = []

    def stop(self):
        self.end_programs()
        if self.xvfb:
            self.xvfb.terminate()
            self.xvfb.wait(timeout=10)
            self.xvfb = None


def has(windows, cls, title=None):
    return any(w[0] == cls and (title is None or w[1] == title) for w in windows["windows"])


def bar_window(windows):
    return next((c for c in windows["children"] if c[0] == "NuvikClass"), None)


def task_classes(windows):
    shell = {"HHTaskBar", "DesktopExplorerWindow"}
    return sorted(w[0] for w in windows["windows"] if w[0] not in shell and w[3] == "")


def pixel(rows, x, y):
    return bytes(rows[y][x * 3:x * 3 + 3])


def menu_window(windows):
    return next((w for w in windows["windows"] if w[0] == "#32768"), None)


# The stand-in Start menu lists the programs beside the shell by file name.
START_MENU = ["Calculator", "MediaPlayer", "Notes", "Organiser", "Reader", "TreloSetup"]
MENU_FRAME = 3  # Wine's pop-up menu frame, each side


def start_from_menu(wine, program):
    """Taps the Start glyph and the program's row; the windows once its window came up."""
    before = {w[:2] for w in wine.windows()["windows"]}
    wine.tap(BAR // 2, BAR // 2)
    opened = wine.wait_for("the Start menu", lambda w: menu_window(w) is not None)
    left, top, right, bottom = menu_window(opened)[2]
    row = (bottom - top - 2 * MENU_FRAME) // len(START_MENU)
    time.sleep(1)  # the menu is drawn and tracking before the pen comes
    wine.tap(left + 20, top + MENU_FRAME + row * START_MENU.index(program) + row // 2)
    return wine.wait_for(f"{program} started from the Start menu",
                         lambda w: menu_window(w) is None and {x[:2] for x in w["windows"]} - before)


def open_task_menu(wine):
    """Taps the bar's menu button (its left position); the task menu's rectangle."""
    wine.tap(WIDTH - BAR_WIDTH + 5, BAR // 2)
    opened = wine.wait_for("the bar's task menu", lambda w: menu_window(w) is not None)
    time.sleep(1)  # drawn before it is read
    return menu_window(opened)[2]


def task_rows(rows, menu):
    """The task menu's rows as drawn: (top, bottom, has an icon) of each
    close box, found down the close box's column at the menu's right end."""
    left, top, right, bottom = menu
    background = pixel(rows, right - MENU_FRAME - 1, top + MENU_FRAME)
    def inked(x0, x1, y):
        return any(pixel(rows, x, y) != background for x in range(x0, x1))
    marked = [inked(right - MENU_FRAME - 22, right - MENU_FRAME - 2, y)
              for y in range(top + MENU_FRAME, bottom - MENU_FRAME)] + [False]
    found, start = [], None
    for i, ink in enumerate(marked):
        if ink and start is None:
            start = i
        elif not ink and start is not None:
            y0, y1 = top + MENU_FRAME + start, top + MENU_FRAME + i
            icon = any(inked(left + MENU_FRAME + 2, left + MENU_FRAME + 22, y) for y in range(y0, y1))
            found.append((y0, y1, icon))
            start = None
    # A close box is an icon's height; shorter runs are separators' lines.
    return [r for r in found if r[1] - r[0] >= 10]


def story_task_menu(wine, shots):
    """Notes, Calculator and Windows Media started from the Start menu; the
    bar's task menu lists the three, each with its icon and close box; a tap
    beside the menu closes it."""
    for program in ("Notes", "Calculator", "MediaPlayer"):
        started = start_from_menu(wine, program)
    tasks = [w for w in started["windows"] if w[0] not in ("HHTaskBar", "DesktopExplorerWindow", "menu_worker")]
    if len(tasks) != 3:
        raise StoryFailed(f"three programs should run: {started['windows']}")
    menu = open_task_menu(wine)
    rows = wine.grab()
    if shots:
        wine.screenshot(os.path.join(shots, "wine-task-menu.png"), rows)
    drawn = task_rows(rows, menu)
    if len(drawn) != 3 or not all(icon for _, _, icon in drawn):
        raise StoryFailed(f"the task menu at {menu} shows rows {drawn}, not three with icons")
    wine.tap(WIDTH // 2, BAR // 2)
    return wine.wait_for("the task menu closed by a tap beside it", lambda w: menu_window(w) is None)


def story_first_run(wine, shots):
    """Start the shell, start Trelo on its first run: the settings tool comes
    up first, below the taskbar; its "Register to Startup" makes the start-up
    shortcut; the shell's ok confirms it, and Trelo docks at the taskbar's
    right end."""
    wine.start("shell32.exe")
    shell = wine.wait_for("the shell's taskbar and desktop",
                          lambda w: has(w, "HHTaskBar") and has(w, "DesktopExplorerWindow", "Desktop"))
    taskbar = next(w for w in shell["windows"] if w[0] == "HHTaskBar")
    if taskbar[2] != (0, 0, WIDTH, BAR):
        raise StoryFailed(f"the taskbar lies at {taskbar[2]}, not across the top")
    wine.start("Trelo.exe")
    setup = wine.wait_for("the settings tool on the first run", lambda w: any(x[1] == "Trelo Setup" for x in w["windows"]))
    # As the device's sheet: the whole screen below the taskbar, so that the
    # taskbar's right end (where the shell shows its ok) stays in reach.
    sheet = next(x for x in setup["windows"] if x[1] == "Trelo Setup")
    if sheet[2] != (0, BAR, WIDTH, HEIGHT):
        raise StoryFailed(f"the settings sheet lies at {sheet[2]}, not below the taskbar (0, {BAR}, {WIDTH}, {HEIGHT})")
    if shots:
        wine.screenshot(os.path.join(shots, "wine-setup-first-run.png"))
    time.sleep(1)
    # "Register to Startup" on the Images page makes the start-up shortcut:
    # Windows CE's "N#target" text, the bar beside the tool, quoted.
    wine.tap(*REGISTER_TO_STARTUP)
    target = '"' + FOLDER + '\\Trelo.exe"'
    wanted = f"{len(target)}#{target}"
    deadline = time.time() + 30
    while wine.startup_shortcut() != wanted and time.time() < deadline:
        time.sleep(0.3)
    if wine.startup_shortcut() != wanted:
        raise StoryFailed(f"Register to Startup made {wine.startup_shortcut()!r}, not {wanted!r}")
    wine.tap(WIDTH - BAR // 2, BAR // 2)  # the shell's ok
    docked = wine.wait_for("Trelo docked in the taskbar", lambda w: bar_window(w) is not None and
                           not any(x[1] == "Trelo Setup" for x in w["windows"]))
    if shots:
        time.sleep(1)
        wine.screenshot(os.path.join(shots, "wine-docked.png"))
    rect = bar_window(docked)[2]
    if rect != (WIDTH - BAR_WIDTH, 0, WIDTH, BAR):
        raise StoryFailed(f"the bar lies at {rect}, not at the taskbar's right end")
    saved = wine.run(["wine", "reg", "query", "HKCU\\Software\\Trelo", "/v", "DisplayItems"], capture_output=True,
                     text=True).stdout
    if "DisplayItems" not in saved:
        raise StoryFailed("the settings tool's ok saved no settings")
    return docked


def story_startup_folder(wine, shots):
    """After the first run registered Trelo to start up: the shell starts
    afresh, runs its start-up folder, and Trelo, its settings kept, docks at
    the taskbar's right end with no settings tool before it."""
    if wine.startup_shortcut() is None:
        raise StoryFailed("no start-up shortcut: the first-run story registers it")
    wine.end_programs()
    wine.start("shell32.exe")
    docked = wine.wait_for("Trelo started from the start-up folder and docked", lambda w: bar_window(w) is not None)
    if any(x[1] == "Trelo Setup" for x in docked["windows"]):
        raise StoryFailed("the settings tool came up again: the first run's settings were not kept")
    rect = bar_window(docked)[2]
    if rect != (WIDTH - BAR_WIDTH, 0, WIDTH, BAR):
        raise StoryFailed(f"the bar lies at {rect}, not at the taskbar's right end")
    return docked


def device_windows(runner, arguments, work):
    """The device's windows after the same story (a headless run of the
    device's runner with the story's arguments): (class, title, rect) of the visible top-level windows, topmost
    first, and of the taskbar's children."""
    # One device for the stories in turn, as the prefix is: what a story
    # saved there (the first run's settings) is kept for the next.
    folder = os.path.join(work, "device")
    out = subprocess.run([runner, "--headless", *arguments, "--device-dir", folder], capture_output=True,
                         text=True, timeout=300).stdout
    if "Windows at" not in out:
        raise StoryFailed(f"the device's runner printed no windows:\n{out}")
    top, children, parent = [], [], None
    for line in out.split("Windows at", 1)[1].splitlines()[1:]:
        if not line.strip():
            break
        depth = (len(line) - len(line.lstrip(" "))) // 2
        cls, rest = line.strip().split(" ", 1)
        title, rest = rest[1:].split('" ', 1)
        corners = rest.split(" ", 1)[0].replace(")-(", ",").strip("()")
        rect, visible = tuple(map(int, corners.split(","))), " visible " in rest
        if depth == 0:
            parent = cls
            if visible:
                top.append((cls, title, rect))
        elif depth == 1 and parent == "HHTaskBar" and visible:
            children.append((cls, title, rect))
    return top, children


def compare_with_device(story, windows, runner, arguments, work):
    """The window list on Wine is the device's after the same story."""
    device_top, device_children = device_windows(runner, arguments, work)
    wine_top = [w[:3] for w in windows["windows"]]
    wine_children = [c[:3] for c in windows["children"] if c[3]]
    if (wine_top, wine_children) != (device_top, device_children):
        raise StoryFailed(f"{story}: the windows differ from the device's\n  wine:   {wine_top} {wine_children}\n"
                          f"  device: {device_top} {device_children}")


# Each story with the device runner's arguments for the same story there.
STORIES = [("first run: the settings tool, then Trelo docks at the taskbar's right end", story_first_run,
            ["--first-run"]),
           ("the shell's start-up folder starts Trelo, which docks with its settings kept", story_startup_folder,
            []),
           # Not compared with the device yet: under Wine the task menu's
           # commands do not close the programs (see the README).
           ("three programs from the Start menu, listed in the bar's task menu", story_task_menu, None)]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--programs", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--screenshots")
    parser.add_argument("--device-runner", required=True,
                        help="the device's runner (pocketpc-run), for the device's windows after the same story")
    args = parser.parse_args()
    for tool in ("wine", "wineserver", "Xvfb", "xdotool", "xwd"):
        if not shutil.which(tool):
            print(f"skipped: {tool} is not installed")
            return SKIP
    wine = Wine(args.work, os.path.abspath(args.programs))
    shots = os.path.abspath(args.screenshots) if args.screenshots else os.path.join(wine.work, "screenshots")
    os.makedirs(shots, exist_ok=True)
    failed = 0
    try:
        wine.start_display()
        wine.boot()
        print(f"wine prefix ready in {wine.boot_seconds:.1f} s")
        wine.install()
        for name, story, device_arguments in STORIES:
            start = time.time()
            try:
                windows = story(wine, shots)
                if device_arguments is not None:
                    compare_with_device(name, windows, os.path.abspath(args.device_runner), device_arguments,
                                        wine.work)
                print(f"PASS {name} ({time.time() - start:.1f} s)")
            except (StoryFailed, subprocess.TimeoutExpired) as e:
                failed += 1
                print(f"FAIL {name}: {e}")
                wine.screenshot(os.path.join(shots, "failed-" + story.__name__ + ".png"))
    finally:
        wine.stop()
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
