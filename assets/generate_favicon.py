#!/usr/bin/env python3
"""Writes assets/favicon.ico: the page icon at 16, 32 and 48 pixels, 32-bit colour.

The picture is the program's default plate in small: a chroma-green square with a black
plus-sign marker in its middle. Run from anywhere; only the standard library is used.
"""
import struct
from pathlib import Path

GREEN = (0x00, 0x99, 0x33, 0xFF)
BLACK = (0x00, 0x00, 0x00, 0xFF)


def pixel(size: int, x: int, y: int):
    """Colour at pixel (x, y), y counted from the top."""
    bar = max(2, size // 8)
    lo_bar, hi_bar = (size - bar) // 2, (size - bar) // 2 + bar
    lo_arm, hi_arm = size // 5, size - size // 5
    in_vertical = lo_bar <= x < hi_bar and lo_arm <= y < hi_arm
    in_horizontal = lo_bar <= y < hi_bar and lo_arm <= x < hi_arm
    return BLACK if in_vertical or in_horizontal else GREEN


def bitmap(size: int) -> bytes:
    """One icon image: a BITMAPINFOHEADER, bottom-up BGRA rows, then the all-opaque mask."""
    header = struct.pack('<IiiHHIIiiII', 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    rows = bytearray()
    for y in reversed(range(size)):
        for x in range(size):
            r, g, b, a = pixel(size, x, y)
            rows += bytes((b, g, r, a))
    mask_row = ((size + 31) // 32) * 4
    return header + bytes(rows) + bytes(mask_row * size)


def icon(sizes) -> bytes:
    images = [bitmap(size) for size in sizes]
    directory = struct.pack('<HHH', 0, 1, len(images))
    offset = len(directory) + 16 * len(images)
    entries = b''
    for size, image in zip(sizes, images):
        entries += struct.pack('<BBBBHHII', size, size, 0, 0, 1, 32, len(image), offset)
        offset += len(image)
    return directory + entries + b''.join(images)


if __name__ == '__main__':
    Path(__file__).with_name('favicon.ico').write_bytes(icon((16, 32, 48)))
