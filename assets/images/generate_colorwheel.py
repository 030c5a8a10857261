#!/usr/bin/env python3
"""Writes assets/images/colorwheel.png: a 500 x 500 RGBA colour wheel.

A disc filling the picture, transparent outside with a soft one-pixel rim. Hue runs
clockwise from red at the top; saturation grows from white at the centre to the full hue
at the rim (half at 40 % of the radius); brightness is full everywhere. Standard library
only, and the output is the same on every run.
"""
import colorsys
import math
import struct
import zlib
from pathlib import Path

SIZE = 500
RADIUS = SIZE / 2
# saturation = distance ** GAMMA, so that it is one half at 40 % of the radius
GAMMA = math.log(0.5) / math.log(0.4)


def pixel(x: int, y: int) -> bytes:
    dx, dy = x + 0.5 - RADIUS, y + 0.5 - RADIUS
    distance = math.hypot(dx, dy)
    alpha = min(1.0, max(0.0, RADIUS - distance + 0.5))
    if alpha == 0.0:
        return bytes(4)
    hue = (math.degrees(math.atan2(dx, -dy)) % 360) / 360
    saturation = min(1.0, distance / RADIUS) ** GAMMA
    r, g, b = colorsys.hsv_to_rgb(hue, saturation, 1.0)
    return bytes(round(c * 255) for c in (r, g, b, alpha))


def chunk(kind: bytes, data: bytes) -> bytes:
    return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data))


def sub_filtered(row: bytes) -> bytes:
    """PNG filter type 1: each byte minus the same channel of the pixel to its left."""
    return b'\1' + bytes((row[i] - (row[i - 4] if i >= 4 else 0)) & 0xFF for i in range(len(row)))


def png() -> bytes:
    rows = b''.join(sub_filtered(b''.join(pixel(x, y) for x in range(SIZE))) for y in range(SIZE))
    header = struct.pack('>IIBBBBB', SIZE, SIZE, 8, 6, 0, 0, 0)
    return b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', header) + chunk(b'IDAT', zlib.compress(rows, 9)) + chunk(b'IEND', b'')


if __name__ == '__main__':
    Path(__file__).with_name('colorwheel.png').write_bytes(png())
