#!/usr/bin/env python3
"""Draws the settings tool's bitmaps and icons and writes them next to this script.

    python3 draw_images.py                 writes the .bmp and .ico files
    python3 draw_images.py --preview DIR   also writes DIR/<name>.png, 8 times bigger

Standard library only. The bitmaps are the Buttons page's previews of the
bar's built-in images; the icon is the program's own (also shown on the
About page). All of them use the 16 colours of the usual display palette.
"""
import os
import struct
import sys
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))

BLACK = (0, 0, 0)
WHITE = (255, 255, 255)
NAVY = (0, 0, 128)
RED = (255, 0, 0)
LIME = (0, 255, 0)
CLEAR = None  # transparent in icons

PALETTE = [BLACK, (128, 0, 0), (0, 128, 0), (128, 128, 0), NAVY, (128, 0, 128), (0, 128, 128),
           (192, 192, 192), (128, 128, 128), RED, LIME, (255, 255, 0), (0, 0, 255), (255, 0, 255),
           (0, 255, 255), WHITE]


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


# --- file formats -------------------------------------------------------------------------

def palette_bytes():
    return b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in PALETTE)


def info_header(width, height, image_size):
    return struct.pack("<IiiHHIIiiII", 40, width, height, 1, 4, 0, image_size, 2835, 2835, 16, 0)


def rows_4bit(canvas):
    """Bottom-up 4-bit rows, each padded to 4 bytes; clear pixels get index 0."""
    stride = ((canvas.width * 4 + 31) // 32) * 4
    out = bytearray()
    for y in range(canvas.height - 1, -1, -1):
        row = bytearray(stride)
        for x in range(canvas.width):
            colour = canvas.px[y][x]
            index = 0 if colour is CLEAR else PALETTE.index(colour)
            row[x // 2] |= index << (4 if x % 2 == 0 else 0)
        out += row
    return bytes(out)


def bmp(canvas):
    pixels = rows_4bit(canvas)
    offset = 14 + 40 + 64
    return (b"BM" + struct.pack("<IHHI", offset + len(pixels), 0, 0, offset) +
            info_header(canvas.width, canvas.height, len(pixels)) + palette_bytes() + pixels)


def ico(canvases):
    """An icon file of 16-colour images, each with its AND mask (1 = clear)."""
    bodies = []
    for c in canvases:
        xor = rows_4bit(c)
        stride = ((c.width + 31) // 32) * 4
        mask = bytearray()
        for y in range(c.height - 1, -1, -1):
            row = bytearray(stride)
            for x in range(c.width):
                if c.px[y][x] is CLEAR:
                    row[x // 8] |= 0x80 >> (x % 8)
            mask += row
        bodies.append(info_header(c.width, c.height * 2, len(xor) + len(mask)) + palette_bytes() + xor + mask)
    out = struct.pack("<HHH", 0, 1, len(canvases))
    offset = 6 + 16 * len(canvases)
    for c, body in zip(canvases, bodies):
        out += struct.pack("<BBBBHHII", c.width, c.height, 16, 0, 1, 4, len(body), offset)
        offset += len(body)
    return out + b"".join(bodies)


def png(canvas, scale):
    """Preview only: 8-bit RGB, clear pixels shown light grey."""
    raw = bytearray()
    for y in range(canvas.height):
        row = b"".join(bytes(c if c is not CLEAR else (224, 224, 224)) * scale for c in canvas.px[y])
        raw += (b"\0" + row) * scale

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    ihdr = struct.pack(">IIBBBBB", canvas.width * scale, canvas.height * scale, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + chunk(b"IDAT", zlib.compress(bytes(raw), 9)) +
            chunk(b"IEND", b""))


def images():
    """(file name, canvases, writer) for every image of the settings tool."""
    yield "close.bmp", [close_preview()], lambda c: bmp(c[0])
    yield "menu.bmp", [menu_preview()], lambda c: bmp(c[0])
    yield "ok.bmp", [ok_preview()], lambda c: bmp(c[0])
    yield "meter.bmp", [meter_preview()], lambda c: bmp(c[0])
    yield "trelo_setup.ico", [program_icon(16), program_icon(32)], ico


def main(argv):
    preview = None
    if len(argv) == 3 and argv[1] == "--preview":
        preview = argv[2]
        os.makedirs(preview, exist_ok=True)
    elif len(argv) != 1:
        print(__doc__, file=sys.stderr)
        return 2
    for name, canvases, write in images():
        with open(os.path.join(HERE, name), "wb") as f:
            f.write(write(canvases))
        if preview:
            stem = os.path.splitext(name)[0]
            for c in canvases:
                suffix = f"_{c.width}" if len(canvases) > 1 else ""
                with open(os.path.join(preview, f"{stem}{suffix}.png"), "wb") as f:
                    f.write(png(c, 8))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
