"""BMP, ICO and PNG bytes for the pictures the resource scripts draw.

Standard library only. A canvas is anything with `width`, `height` and `px`,
its rows top first, each pixel an (r, g, b) tuple or CLEAR. The scripts
write their files with `write_images`, which also takes their command line:

    python3 draw_images.py                 writes the .bmp and .ico files
    python3 draw_images.py --preview DIR   also writes DIR/<name>.png, 8 times bigger
"""
import os
import struct
import sys
import zlib

CLEAR = None  # transparent in icons

# The usual 16-colour display palette.
VGA = [(0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128), (0, 128, 128),
       (192, 192, 192), (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0), (0, 0, 255), (255, 0, 255),
       (0, 255, 255), (255, 255, 255)]


def to_565(rgb):
    r, g, b = rgb
    return ((r * 31 + 127) // 255) << 11 | ((g * 63 + 127) // 255) << 5 | (b * 31 + 127) // 255


def from_565(v):
    r, g, b = v >> 11, (v >> 5) & 63, v & 31
    return (r * 255 // 31, g * 255 // 63, b * 255 // 31)


def palette_bytes(palette):
    return b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in palette)


def info_header(width, height, bits, compression, image_size, colours):
    return struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits, compression, image_size,
                       2835, 2835, colours, 0)


def file_header(total, offset):
    return b"BM" + struct.pack("<IHHI", total, 0, 0, offset)


def pack_4bit_rows(canvas, palette, transparent=None):
    """Bottom-up 4-bit rows, each padded to 4 bytes; every colour must be in the palette."""
    stride = ((canvas.width * 4 + 31) // 32) * 4
    out = bytearray()
    for y in range(canvas.height - 1, -1, -1):
        row = bytearray(stride)
        for x in range(canvas.width):
            colour = canvas.px[y][x]
            if colour is CLEAR:
                if transparent is None:
                    raise ValueError(f"clear pixel at ({x}, {y}) in a picture without transparency")
                index = transparent
            else:
                if colour not in palette:
                    raise ValueError(f"colour {colour} at ({x}, {y}) is not in the palette")
                index = palette.index(colour)
            row[x // 2] |= index << (4 if x % 2 == 0 else 0)
        out += row
    return bytes(out)


def bmp_4bit(canvas, palette):
    pixels = pack_4bit_rows(canvas, palette)
    offset = 14 + 40 + 64
    return (file_header(offset + len(pixels), offset) +
            info_header(canvas.width, canvas.height, 4, 0, len(pixels), 16) +
            palette_bytes(palette) + pixels)


def bmp_24bit(canvas):
    stride = ((canvas.width * 3 + 3) // 4) * 4
    pixels = bytearray()
    for y in range(canvas.height - 1, -1, -1):
        row = bytearray()
        for x in range(canvas.width):
            r, g, b = canvas.px[y][x]
            row += bytes((b, g, r))
        pixels += row + bytes(stride - len(row))
    offset = 14 + 40
    return (file_header(offset + len(pixels), offset) +
            info_header(canvas.width, canvas.height, 24, 0, len(pixels), 0) + bytes(pixels))


def bmp_565(canvas):
    stride = ((canvas.width * 2 + 3) // 4) * 4
    pixels = bytearray()
    for y in range(canvas.height - 1, -1, -1):
        row = b"".join(struct.pack("<H", to_565(canvas.px[y][x])) for x in range(canvas.width))
        pixels += row + bytes(stride - len(row))
    masks = struct.pack("<III", 0xF800, 0x07E0, 0x001F)
    offset = 14 + 40 + len(masks)
    return (file_header(offset + len(pixels), offset) +
            info_header(canvas.width, canvas.height, 16, 3, len(pixels), 0) + masks + bytes(pixels))


def ico(canvases, palette):
    """An icon file of 16-colour images, each with its AND mask (1 = transparent)."""
    images = []
    for c in canvases:
        xor = pack_4bit_rows(c, palette, transparent=0)
        stride = ((c.width + 31) // 32) * 4
        mask = bytearray()
        for y in range(c.height - 1, -1, -1):
            row = bytearray(stride)
            for x in range(c.width):
                if c.px[y][x] is CLEAR:
                    row[x // 8] |= 0x80 >> (x % 8)
            mask += row
        body = (info_header(c.width, c.height * 2, 4, 0, len(xor) + len(mask), 16) +
                palette_bytes(palette) + xor + bytes(mask))
        images.append((c, body))
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for c, body in images:
        out += struct.pack("<BBBBHHII", c.width, c.height, 16, 0, 1, 4, len(body), offset)
        offset += len(body)
    return out + b"".join(body for _, body in images)


def png(canvas, scale, backdrop):
    """Preview only: a plain 8-bit RGB PNG; transparent pixels show the backdrop."""
    raw = bytearray()
    for y in range(canvas.height):
        row = b"".join(bytes(backdrop if c is CLEAR else c) * scale for c in canvas.px[y])
        raw += (b"\0" + row) * scale

    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))

    ihdr = struct.pack(">IIBBBBB", canvas.width * scale, canvas.height * scale, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) +
            chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b""))


def write_images(argv, usage, folder, images, backdrop):
    """Writes each (name, canvases, encode) of `images` into `folder`; with
    --preview DIR, also each canvas as a PNG over backdrop(name). Returns the exit code."""
    preview = None
    if len(argv) == 3 and argv[1] == "--preview":
        preview = argv[2]
        os.makedirs(preview, exist_ok=True)
    elif len(argv) != 1:
        print(usage, file=sys.stderr)
        return 2
    for name, canvases, encode in images:
        with open(os.path.join(folder, name), "wb") as f:
            f.write(encode(canvases))
        if preview:
            stem = os.path.splitext(name)[0]
            for c in canvases:
                suffix = f"_{c.width}" if len(canvases) > 1 else ""
                with open(os.path.join(preview, f"{stem}{suffix}.png"), "wb") as f:
                    f.write(png(c, 8, backdrop(name)))
    return 0
