#!/usr/bin/env python3
"""Draws the settings tool's bitmaps and icons and writes them next to this script.

    python3 draw_images.py                 writes the .bmp and .ico files
    python3 draw_images.py --preview DIR   also writes DIR/<name>.png, 8 times bigger

Standard library only; tools/image_files.py puts the file bytes together.
The bitmaps are the Buttons page's previews of the bar's built-in images;
the icon is the program's own (also shown on the About page). All of them
use the 16 colours of the usual display palette.
"""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tools"))
from image_files import CLEAR, VGA, bmp_4bit, ico, write_images  # noqa: E402

BLACK = (0, 0, 0)
WHITE = (255, 255, 255)
NAVY = (0, 0, 128)
RED = (255, 0, 0)
LIME = (0, 255, 0)


class Canvas:
    """Pixels as (r, g, b) or CLEAR, x from the left, y from the top."""

    def __init__(self, width, height, fill):
        self.width, self.height = width, height
        self.px = [[fill] * width for _ in range(height)]

    def set(self, x, y, colour):
        if 0 <= x < self.width and 0 <= y < self.height:
            self.px[y][x] = colour

    def rect(self, x0, y0, x1, y1, colour):
        """Fills x0..x1, y0..y1 inclusive."""
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                self.set(x, y, colour)

    def stamp(self, x0, y0, art, colour):
        """ASCII art, top line first; '#' is painted, anything else left alone."""
        for dy, line in enumerate(art):
            for dx, ch in enumerate(line):
                if ch == "#":
                    self.set(x0 + dx, y0 + dy, colour)

    def fill(self, inside, colour):
        """Paints every pixel whose centre lies in the shape."""
        for y in range(self.height):
            for x in range(self.width):
                if inside(x + 0.5, y + 0.5):
                    self.set(x, y, colour)


def cross(cx, cy, half, arm):
    """An X of two diagonal bars inside a square of side 2*half."""
    def inside(x, y):
        dx, dy = x - cx, y - cy
        return abs(dx) <= half and abs(dy) <= half and (abs(dx - dy) <= arm / 2 or abs(dx + dy) <= arm / 2)
    return inside


# --- the Buttons page's previews ----------------------------------------------------------

def close_preview():
    c = Canvas(17, 17, NAVY)
    c.fill(cross(8.5, 8.5, 4.5, 3), WHITE)
    return c


def menu_preview():
    c = Canvas(17, 17, NAVY)
    for i in range(6):  # rows of 11, 9, 7, 5, 3, 1 pixels
        c.rect(3 + i, 6 + i, 13 - i, 6 + i, WHITE)
    return c


DISC = [  # 14 x 14
    ".....####.....",
    "...########...",
    "..##########..",
    ".############.",
    ".############.",
    "##############",
    "##############",
    "##############",
    "##############",
    ".############.",
    ".############.",
    "..##########..",
    "...########...",
    ".....####.....",
]

OK = [  # 9 x 7
    ".....#...",
    ".....#...",
    ".##..#..#",
    "#..#.#.#.",
    "#..#.##..",
    "#..#.#.#.",
    ".##..#..#",
]


def ok_preview():
    c = Canvas(16, 16, NAVY)
    c.stamp(1, 1, DISC, WHITE)
    c.stamp(4, 5, OK, NAVY)
    return c


MB = [  # 11 x 5
    "#...#.###..",
    "##.##.#..#.",
    "#.#.#.###..",
    "#...#.#..#.",
    "#...#.###..",
]


def meter_preview():
    """"MB" over the memory and battery columns: five bars each, three red above two green."""
    c = Canvas(19, 26, NAVY)
    c.stamp(4, 1, MB, WHITE)
    for left in (2, 10):
        for bar in range(5):
            top = 9 + bar * 3
            c.rect(left, top, left + 6, top + 1, RED if bar < 3 else LIME)
    return c


# --- the program's icon -------------------------------------------------------------------

def program_icon(size):
    """A dark blue X in a dark blue frame, clear around and inside."""
    c = Canvas(size, size, CLEAR)
    s = size // 16
    lo, hi = s, size - 1 - s
    for y in range(lo, hi + 1):
        for x in range(lo, hi + 1):
            if min(x - lo, hi - x, y - lo, hi - y) < s:
                c.set(x, y, NAVY)
    c.fill(cross(size / 2, size / 2, 4 * s, 3 if s == 1 else 5), NAVY)
    return c


# --- what gets written -------------------------------------------------------------------

def images():
    """(file name, canvases, writer) for every image of the settings tool."""
    yield "close.bmp", [close_preview()], lambda c: bmp_4bit(c[0], VGA)
    yield "menu.bmp", [menu_preview()], lambda c: bmp_4bit(c[0], VGA)
    yield "ok.bmp", [ok_preview()], lambda c: bmp_4bit(c[0], VGA)
    yield "meter.bmp", [meter_preview()], lambda c: bmp_4bit(c[0], VGA)
    yield "trelo_setup.ico", [program_icon(16), program_icon(32)], lambda c: ico(c, VGA)


def main(argv):
    # Previews show clear icon pixels light grey.
    return write_images(argv, __doc__, HERE, images(), lambda name: (224, 224, 224))


if __name__ == "__main__":
    sys.exit(main(sys.argv))
