#!/usr/bin/env python3
"""Builds the program icon (.ico: 16, 24, 32 and 48 px in 256 colours and 256 px
as PNG, each scaled from the 32 px art pixel for pixel) and the hand cursor
(.cur: 32 x 32, two colours, hot spot 6, 2) from their pixel-art sources.

usage: make_images.py icon SOURCE OUTPUT.ico
       make_images.py cursor SOURCE OUTPUT.cur
       make_images.py png SOURCE OUTPUT.png SIZE     (the icon alone, as PNG)
"""
import struct
import sys
import zlib

COLOURS = {
    "K": (0, 0, 0), "W": (255, 255, 255), "G": (128, 128, 128), "B": (0, 84, 166),
    "L": (176, 208, 240), "R": (200, 32, 32), "Y": (255, 214, 64),
}


def read_art(path):
    rows = [line.rstrip("\n") for line in open(path, encoding="utf-8") if not line.startswith("#")]
    rows = [r for r in rows if r]
    if len(rows) != 32 or any(len(r) != 32 for r in rows):
        sys.exit(f"{path}: the art must be 32 rows of 32 pixels")
    return rows


def and_mask(rows):
    """1 bit a pixel, set where transparent, rows bottom-up, each padded to 4 bytes."""
    size = len(rows)
    stride = ((size + 31) // 32) * 4
    out = bytearray()
    for row in reversed(rows):
        line = bytearray(stride)
        for x, ch in enumerate(row):
            if ch == ".":
                line[x // 8] |= 0x80 >> (x % 8)
        out += line
    return bytes(out)


def dib_8bpp(rows, palette_index):
    size = len(rows)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 8, 0, 0, 0, 0, 256, 0)
    palette = bytearray()
    colours = sorted(palette_index, key=palette_index.get)
    for c in colours:
        r, g, b = COLOURS[c]
        palette += bytes((b, g, r, 0))
    palette += bytes(4 * (256 - len(colours)))
    pixels = bytearray()
    for row in reversed(rows):
        line = bytes(palette_index.get(ch, 0) for ch in row)
        pixels += line + bytes(-len(line) % 4)  # each row padded to 4 bytes
    return header + bytes(palette) + bytes(pixels) + and_mask(rows)


def dib_1bpp(rows):
    size = len(rows)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 1, 0, 0, 0, 0, 2, 0)
    palette = bytes((0, 0, 0, 0, 255, 255, 255, 0))
    xor = bytearray()
    for row in reversed(rows):
        line = bytearray(4)
        for x, ch in enumerate(row):
            if ch == "W":
                line[x // 8] |= 0x80 >> (x % 8)
        xor += line
    return header + palette + bytes(xor) + and_mask(rows)


def scaled(rows, size):
    """The art at `size` pixels, each pixel taken from the nearest one of the art."""
    n = len(rows)
    return ["".join(rows[y * n // size][x * n // size] for x in range(size)) for y in range(size)]


def png_rgba(rows):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    size = len(rows)
    raw = bytearray()
    for row in rows:
        raw.append(0)  # no filter
        for ch in row:
            raw += bytes((0, 0, 0, 0)) if ch == "." else bytes(COLOURS[ch] + (255,))
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + \
        chunk(b"IEND", b"")


def write_icon(rows, out):
    palette_index = {c: i for i, c in enumerate(COLOURS)}
    images = [(size, 8, dib_8bpp(scaled(rows, size), palette_index)) for size in (16, 24, 32, 48)]
    images.append((256, 32, png_rgba(scaled(rows, 256))))
    data = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, bits, image in images:
        # A size of 256 is written as 0 in the directory.
        data += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, bits, len(image), offset)
        offset += len(image)
    for _, _, image in images:
        data += image
    open(out, "wb").write(data)


def write_cursor(rows, out, hotspot=(6, 2)):
    dib = dib_1bpp(rows)
    data = struct.pack("<HHH", 0, 2, 1)
    data += struct.pack("<BBBBHHII", 32, 32, 2, 0, hotspot[0], hotspot[1], len(dib), 22)
    open(out, "wb").write(data + dib)


if __name__ == "__main__":
    if len(sys.argv) == 5 and sys.argv[1] == "png":
        # One PNG of the art at SIZE pixels: make_images.py png ART OUT SIZE
        open(sys.argv[3], "wb").write(png_rgba(scaled(read_art(sys.argv[2]), int(sys.argv[4]))))
        sys.exit(0)
    if len(sys.argv) != 4 or sys.argv[1] not in ("icon", "cursor"):
        sys.exit(__doc__)
    art = read_art(sys.argv[2])
    (write_icon if sys.argv[1] == "icon" else write_cursor)(art, sys.argv[3])
