#!/usr/bin/env python3
"""Builds the program icon (.ico: 32 x 32 and 16 x 16, 256 colours) and the hand
cursor (.cur: 32 x 32, two colours, hot spot 6, 2) from their pixel-art sources.

usage: make_images.py icon SOURCE OUTPUT.ico
       make_images.py cursor SOURCE OUTPUT.cur
"""
import struct
import sys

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
        pixels += bytes(palette_index.get(ch, 0) for ch in row)  # 32 or 16 bytes: already 4-aligned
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


def write_icon(rows, out):
    palette_index = {c: i for i, c in enumerate(COLOURS)}
    small = [row[::2] for row in rows[::2]]
    images = [(32, dib_8bpp(rows, palette_index)), (16, dib_8bpp(small, palette_index))]
    data = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, dib in images:
        data += struct.pack("<BBBBHHII", size, size, 0, 0, 1, 8, len(dib), offset)
        offset += len(dib)
    for _, dib in images:
        data += dib
    open(out, "wb").write(data)


def write_cursor(rows, out, hotspot=(6, 2)):
    dib = dib_1bpp(rows)
    data = struct.pack("<HHH", 0, 2, 1)
    data += struct.pack("<BBBBHHII", 32, 32, 2, 0, hotspot[0], hotspot[1], len(dib), 22)
    open(out, "wb").write(data + dib)


if __name__ == "__main__":
    if len(sys.argv) != 4 or sys.argv[1] not in ("icon", "cursor"):
        sys.exit(__doc__)
    art = read_art(sys.argv[2])
    (write_icon if sys.argv[1] == "icon" else write_cursor)(art, sys.argv[3])
