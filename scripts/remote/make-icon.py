#!/usr/bin/env python3
"""Draws the helper's built-in icon (512 x 512 PNG): an amber radio wave mark on the dark card.

Run once; the output is committed as helper/assets/ravik-icon.png.
"""
import math
import struct
import sys
import zlib

SIZE = 512
BG = (0x0F, 0x14, 0x19)
CARD = (0x15, 0x1C, 0x23)
AMBER = (0xFF, 0xB5, 0x47)


def pixel(x, y):
    cx, cy = x + 0.5 - SIZE / 2, y + 0.5 - SIZE / 2
    # rounded square card
    r = 96
    dx, dy = max(abs(cx) - (SIZE / 2 - 24 - r), 0), max(abs(cy) - (SIZE / 2 - 24 - r), 0)
    if math.hypot(dx, dy) > r:
        return BG
    # mast
    if abs(cx) < 14 and -40 < cy < 170:
        return AMBER
    # dot on the mast top
    d = math.hypot(cx, cy + 60)
    if d < 34:
        return AMBER
    # three wave arcs on each side
    for radius in (90, 140, 190):
        if abs(d - radius) < 12 and abs(cy + 60) < d * 0.72 and abs(cx) > 20:
            return AMBER
    return CARD


def png(rows):
    raw = b"".join(b"\x00" + bytes(c for p in row for c in p) for row in rows)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", SIZE, SIZE, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


rows = [[pixel(x, y) for x in range(SIZE)] for y in range(SIZE)]
sys.stdout.buffer.write(png(rows))
