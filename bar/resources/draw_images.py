#!/usr/bin/env python3
"""Draws the bar's built-in images and writes them next to this script.

    python3 draw_images.py                 writes the .bmp and .ico files
    python3 draw_images.py --preview DIR   also writes DIR/<name>.png, 8 times bigger

Standard library only: tools/image_files.py puts the BMP, ICO and PNG bytes together.

Button bitmaps carry a key colour at their bottom-left pixel; the bar turns
every pixel of exactly that colour into its own background, so the key colour
is used for the field only and never inside the artwork.
"""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tools"))
from image_files import CLEAR, VGA, bmp_24bit, bmp_4bit, bmp_565, from_565, ico, to_565, write_images  # noqa: E402

BLACK = (0, 0, 0)
WHITE = (255, 255, 255)
NAVY = (0, 0, 128)          # key colour of the classic buttons
TEAL = (0, 128, 128)        # key colour of the meter faces
MAGENTA = (255, 0, 255)     # key colour of the newer-look buttons
LIME = (0, 255, 0)
LIGHT_GREY = (192, 192, 192)
GREY = (128, 128, 128)
# The "ok" letters sit inside the white disc; drawn in the key colour they would
# turn into background, so they get a navy of their own (still distinct in 565).
INK = (0, 0, 96)

# The usual 16-colour display palette, with the unused dark magenta traded for the letter ink.
VGA_INK = [INK if c == (128, 0, 128) else c for c in VGA]


class Canvas:
    """RGB pixels, x from the left, y from the top."""

    def __init__(self, width, height, fill):
        self.width, self.height = width, height
        self.px = [[fill] * width for _ in range(height)]

    def get(self, x, y):
        return self.px[y][x]

    def set(self, x, y, colour):
        if 0 <= x < self.width and 0 <= y < self.height:
            self.px[y][x] = colour

    def rect(self, x0, y0, x1, y1, colour):
        """Fills x0..x1, y0..y1 inclusive."""
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                self.set(x, y, colour)

    def row_up(self, r):
        """Row counted from the bottom, as the meter geometry is given."""
        return self.height - 1 - r

    def stamp(self, x0, y0, art, colours):
        """Copies ASCII art (top line first); '.' leaves the pixel alone."""
        for dy, line in enumerate(art):
            for dx, ch in enumerate(line):
                if ch != ".":
                    self.set(x0 + dx, y0 + dy, colours[ch])

    def blend(self, x, y, colour, alpha):
        if alpha <= 0 or not (0 <= x < self.width and 0 <= y < self.height):
            return
        alpha = min(alpha, 1.0)
        old = self.px[y][x]
        self.px[y][x] = tuple(round(o + (n - o) * alpha) for o, n in zip(old, colour))


# --- shapes, measured in pixel units with (0, 0) at the top-left corner ----------------

def coverage(inside, x, y, n=8):
    """Share of pixel (x, y) covered by a shape, from n*n samples."""
    hits = 0
    for j in range(n):
        for i in range(n):
            if inside(x + (i + 0.5) / n, y + (j + 0.5) / n):
                hits += 1
    return hits / (n * n)


def fill_crisp(canvas, inside, colour):
    """Pixel art: a pixel is painted when its centre lies in the shape."""
    for y in range(canvas.height):
        for x in range(canvas.width):
            if inside(x + 0.5, y + 0.5):
                canvas.set(x, y, colour)


def fill_smooth(canvas, inside, colour, clip=None):
    """Anti-aliased fill; clip limits it to pixels where clip(x, y) holds."""
    for y in range(canvas.height):
        for x in range(canvas.width):
            if clip is None or clip(x, y):
                canvas.blend(x, y, colour, coverage(inside, x, y))


def disc(cx, cy, r):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def cross(cx, cy, half, arm):
    """An X of two diagonal bars inside a square of side 2*half; arm is the
    bar's width measured along a row."""
    def inside(x, y):
        dx, dy = x - cx, y - cy
        if abs(dx) > half or abs(dy) > half:
            return False
        return abs(dx - dy) <= arm / 2 or abs(dx + dy) <= arm / 2
    return inside


def capsule_cross(cx, cy, half, thick):
    """An X of two round-ended strokes, for the smooth buttons."""
    def seg_dist(x, y, ax, ay, bx, by):
        vx, vy = bx - ax, by - ay
        t = max(0.0, min(1.0, ((x - ax) * vx + (y - ay) * vy) / (vx * vx + vy * vy)))
        px, py = ax + t * vx - x, ay + t * vy - y
        return (px * px + py * py) ** 0.5

    def inside(x, y):
        r = thick / 2
        return (seg_dist(x, y, cx - half, cy - half, cx + half, cy + half) <= r or
                seg_dist(x, y, cx - half, cy + half, cx + half, cy - half) <= r)
    return inside


# --- letters for "ok" (pixel art; the k leans on the o's baseline) ----------------------

OK_SMALL = [  # 9 x 7, 1-pixel strokes
    ".....#...",
    ".....#...",
    ".##..#..#",
    "#..#.#.#.",
    "#..#.##..",
    "#..#.#.#.",
    ".##..#..#",
]

DISC_SMALL = [  # 14 x 14; a computed circle this small comes out octagonal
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

OK_LARGE = [  # 17 x 14, 2-pixel strokes
    "..........##.....",
    "..........##.....",
    "..........##.....",
    "..........##.....",
    "..####....##...##",
    ".######...##..##.",
    "###..###..##.##..",
    "##....##..####...",
    "##....##..####...",
    "##....##..##.##..",
    "##....##..##..##.",
    "###..###..##..##.",
    ".######...##...##",
    "..####....##...##",
]


# --- classic buttons: 16 colours on the navy key field ---------------------------------

def classic_close(size):
    c = Canvas(size, size, NAVY)
    s = size / 16
    fill_crisp(c, cross(size / 2, size / 2, 4 * s, 3 if size == 16 else 5), WHITE)
    return c


def classic_ok(size):
    c = Canvas(size, size, NAVY)
    if size == 16:
        c.stamp(1, 1, DISC_SMALL, {"#": WHITE})
        c.stamp(4, 5, OK_SMALL, {"#": INK})
    else:
        fill_crisp(c, disc(16, 16, 14.2), WHITE)
        c.stamp(8, 9, OK_LARGE, {"#": INK})
    return c


def classic_menu(size):
    c = Canvas(size, size, NAVY)
    s = size // 16
    top, rows, width = 6 * s, 5 * s, 10 * s
    for i in range(rows):
        w = width - 2 * i
        x0 = (size - w) // 2
        c.rect(x0, top + i, x0 + w - 1, top + i, WHITE)
    return c


# --- meter faces --------------------------------------------------------------------------

METERS = {
    # size: (cell rows from the bottom, memory cells, battery cells, cap rows, cap columns)
    20: ([(3, 4), (6, 7), (9, 10), (12, 13), (15, 16)], (8, 10), (14, 16), (16, 16), (15, 15)),
    40: ([(5, 9), (11, 15), (17, 21), (23, 27), (29, 33)], (16, 22), (28, 34), (32, 33), (30, 32)),
}


def meter_face(size):
    cells, memory, battery, cap_rows, cap_cols = METERS[size]
    c = Canvas(size, size, TEAL)
    bottom, top = cells[0][0] - 1, cells[-1][1] + 1
    for first, last in (memory, battery):
        # closed white frame around the column, then the cells inside it
        for r in range(bottom, top + 1):
            c.rect(first - 1, c.row_up(r), last + 1, c.row_up(r), WHITE)
        for lo, hi in cells:
            for r in range(lo, hi + 1):
                c.rect(first, c.row_up(r), last, c.row_up(r), LIME)
    # battery cap: the top cell narrows, the frame steps in around it
    for r in range(cap_rows[0], cap_rows[1] + 1):
        for x in range(battery[0], battery[1] + 1):
            if not cap_cols[0] <= x <= cap_cols[1]:
                c.set(x, c.row_up(r), WHITE)
    for x in range(battery[0] - 1, battery[1] + 2):
        if not cap_cols[0] - 1 <= x <= cap_cols[1] + 1:
            c.set(x, c.row_up(top), TEAL)  # the lid only spans the cap
    return c


# --- newer look: 24-bit buttons on a shaded square ----------------------------------------

SQUARE_TOP = (168, 206, 255)
SQUARE_BOTTOM = (52, 112, 218)
SQUARE_BORDER = (10, 36, 112)
SQUARE_SHINE = (214, 232, 255)
GLYPH_SHADOW = (18, 52, 140)


def mix(a, b, t):
    return tuple(round(x + (y - x) * t) for x, y in zip(a, b))


def rounded_square(lo, hi, radius):
    """Signed distance (pixel units, negative inside) to a square with rounded
    corners spanning lo..hi."""
    centre, half = (lo + hi) / 2, (hi - lo) / 2 - radius

    def distance(x, y):
        qx = max(abs(x - centre) - half, 0.0)
        qy = max(abs(y - centre) - half, 0.0)
        return (qx * qx + qy * qy) ** 0.5 - radius
    return distance


def square_metrics(size):
    """(border width, corner radius): the big one is the small one at twice the density."""
    return (1, 1.2) if size < 20 else (2, 3.5)


def shaded_square(size):
    """The square sits one key-coloured pixel in from each edge, so the bar's
    own background shows around it and at its rounded corners."""
    c = Canvas(size, size, MAGENTA)
    border, radius = square_metrics(size)
    distance = rounded_square(1, size - 1, radius)
    top, bottom = 1 + border, size - 2 - border
    for y in range(size):
        t = min(1.0, max(0.0, (y - top - 1) / max(1, bottom - top - 1)))
        row = mix(SQUARE_TOP, SQUARE_BOTTOM, t)
        for x in range(size):
            d = distance(x + 0.5, y + 0.5)
            if d > 0:
                continue
            if d > -border:
                c.set(x, y, SQUARE_BORDER)
            elif y < top + border // 2 + 1:
                c.set(x, y, SQUARE_SHINE)  # catches the light under the top edge
            else:
                c.set(x, y, row)
    return c


def inside_square(size):
    border, _ = square_metrics(size)
    lo, hi = 1 + border, size - 2 - border
    return lambda x, y: lo <= x <= hi and lo <= y <= hi


def modern_close(size):
    c = shaded_square(size)
    clip = inside_square(size)
    mid = size / 2
    if size < 20:
        half, thick, off = 3.5, 2.0, 0.8
    else:
        half, thick, off = 6.5, 3.6, 1.2
    fill_smooth(c, capsule_cross(mid + off * 0.6, mid + off, half, thick), GLYPH_SHADOW, clip)
    fill_smooth(c, capsule_cross(mid, mid, half, thick), WHITE, clip)
    return c


def modern_ok(size):
    c = shaded_square(size)
    if size < 20:
        x0, y0, art = 3, 4, OK_SMALL
    else:
        x0, y0, art = 7, 8, OK_LARGE
    c.stamp(x0 + 1, y0 + 1, art, {"#": GLYPH_SHADOW})
    # the shadow only shows where the letters do not cover it
    c.stamp(x0, y0, art, {"#": WHITE})
    return c


# --- newer look: the bar's background strip -------------------------------------------------

STRIP_SHINE = (150, 194, 255)
STRIP_TOP = (70, 132, 232)
STRIP_BOTTOM = (14, 54, 160)
STRIP_EDGE = (4, 26, 92)


def strip(width, height, in_565=False):
    """Rows are plain colours, so the bar may stretch or tile it sideways.
    For the 16-bit file the rows are snapped to 565 here (plain rounding keeps
    every channel stepping one way; carrying the error made the rows flicker)."""
    s = height // 26
    c = Canvas(width, height, STRIP_TOP)
    body = height - 2 * s
    for y in range(height):
        if y < s:
            colour = STRIP_SHINE
        elif y >= height - s:
            colour = STRIP_EDGE
        else:
            colour = mix(STRIP_TOP, STRIP_BOTTOM, (y - s) / max(1, body - 1))
        if in_565:
            colour = from_565(to_565(colour))
        c.rect(0, y, width - 1, y, colour)
    return c


# --- icons ---------------------------------------------------------------------------------

def close_box_icon(size, colour):
    """An X in a square outline; transparent outside the box and between the strokes."""
    c = Canvas(size, size, CLEAR)
    s = size // 16
    lo, hi = s, size - 1 - s
    for y in range(lo, hi + 1):
        for x in range(lo, hi + 1):
            if min(x - lo, hi - x, y - lo, hi - y) < s:
                c.set(x, y, colour)
    # the same X as on the close button, with room to breathe inside the box
    fill_crisp(c, cross(size / 2, size / 2, 4 * s, 3 if s == 1 else 5), colour)
    return c


TRELO_SMALL = [  # the program: a task list under a bar with a close box
    "kkkkkkkkkkkkkkkk",
    "kbbbbbbbbbbbbbbk",
    "kbllllbbbbwbwbbk",
    "kbbbbbbbbbbwbbbk",
    "kbllbbbbbbwbwbbk",
    "kbbbbbbbbbbbbbbk",
    "kwwwwwwwwwwwwwwk",
    "kwggggggggwwwwwk",
    "kwwwwwwwwwwwwwwk",
    "kbbbbbbbbbbbbbbk",
    "kbwwwwwwwbbbbbbk",
    "kbbbbbbbbbbbbbbk",
    "kwwwwwwwwwwwwwwk",
    "kwgggggggggwwwwk",
    "kwwwwwwwwwwwwwwk",
    "kkkkkkkkkkkkkkkk",
]


def trelo_icon(size):
    c = Canvas(size, size, CLEAR)
    colours = {"k": BLACK, "b": NAVY, "w": WHITE, "g": GREY, "l": LIGHT_GREY}
    if size == 16:
        c.stamp(0, 0, TRELO_SMALL, colours)
        return c
    # the same picture with finer detail
    c.rect(1, 2, 30, 29, BLACK)
    c.rect(2, 3, 29, 28, WHITE)
    c.rect(2, 3, 29, 11, NAVY)
    fill_crisp(c, cross(24.5, 7.5, 3, 2), WHITE)
    c.rect(4, 6, 12, 6, LIGHT_GREY)
    c.rect(4, 8, 16, 8, LIGHT_GREY)
    rows = [(13, 15, False), (17, 21, True), (23, 25, False)]
    for top, bottom, picked in rows:
        if picked:
            c.rect(2, top, 29, bottom, NAVY)
            c.rect(5, top + 2, 21, top + 2, WHITE)
        else:
            c.rect(5, top + 1, 23 if top == 13 else 18, top + 1, GREY)
    c.rect(2, 26, 29, 28, WHITE)
    return c


# --- what gets written ----------------------------------------------------------------------

def images():
    """(file name, canvases, writer) for every image of the bar."""
    yield "close.bmp", [classic_close(32)], lambda c: bmp_4bit(c[0], VGA)
    yield "close_small.bmp", [classic_close(16)], lambda c: bmp_4bit(c[0], VGA)
    yield "ok.bmp", [classic_ok(32)], lambda c: bmp_4bit(c[0], VGA_INK)
    yield "ok_small.bmp", [classic_ok(16)], lambda c: bmp_4bit(c[0], VGA_INK)
    yield "menu.bmp", [classic_menu(32)], lambda c: bmp_4bit(c[0], VGA)
    yield "menu_small.bmp", [classic_menu(16)], lambda c: bmp_4bit(c[0], VGA)
    yield "meter.bmp", [meter_face(40)], lambda c: bmp_4bit(c[0], VGA)
    yield "meter_small.bmp", [meter_face(20)], lambda c: bmp_4bit(c[0], VGA)
    yield "close_shaded.bmp", [modern_close(30)], lambda c: bmp_24bit(c[0])
    yield "close_shaded_small.bmp", [modern_close(15)], lambda c: bmp_24bit(c[0])
    yield "ok_shaded.bmp", [modern_ok(30)], lambda c: bmp_24bit(c[0])
    yield "ok_shaded_small.bmp", [modern_ok(15)], lambda c: bmp_24bit(c[0])
    yield "strip.bmp", [strip(58, 52, in_565=True)], lambda c: bmp_565(c[0])
    yield "strip_small.bmp", [strip(29, 26)], lambda c: bmp_24bit(c[0])
    yield "trelo.ico", [trelo_icon(16), trelo_icon(32)], lambda c: ico(c, VGA)
    yield "close_box.ico", [close_box_icon(16, NAVY), close_box_icon(32, NAVY)], lambda c: ico(c, VGA)
    yield "close_box_selected.ico", [close_box_icon(16, WHITE), close_box_icon(32, WHITE)], \
        lambda c: ico(c, VGA)


def main(argv):
    # Previews show clear icon pixels over magenta, the selected close box's over its navy.
    return write_images(argv, __doc__, HERE, images(),
                        lambda name: NAVY if name == "close_box_selected.ico" else MAGENTA)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
