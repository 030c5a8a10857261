#!/usr/bin/env python3
"""Draws the program's icon and writes every file made from it.

The picture is drawn from shapes on a 32-unit grid, so every size comes from the same
drawing: greys only, fully opaque. A black square; a white disc; inside the disc an upward
triangle in black outline with a small grey plus at its centre and a black band just below
it; a small light cross in each corner.

Writes, next to this script: 32x32.png, 128x128.png, 128x128@2x.png, icon.icns, icon.ico and
window_icon.hpp (the 32x32 RGBA picture compiled into the program as the window icon); and the
web app's icons into assets/web-icons/: 192 and 512 pixels, and a 512-pixel maskable one whose
drawing is shrunk into the middle 80 %, the part every launcher's mask keeps.
With --check, writes nothing and fails when a committed file no longer matches the drawing.
"""
import struct
import sys
import zlib
from pathlib import Path

HERE = Path(__file__).resolve().parent

BLACK, WHITE, GREY, LIGHT = 0, 255, 128, 208

DISC_CENTRE, DISC_RADIUS = (16.0, 16.0), 14.5
TRIANGLE = ((16.0, 5.5), (6.5, 20.5), (25.5, 20.5))
OUTLINE = 1.7
PLUS_CENTRE = (16.0, (5.5 + 20.5 + 20.5) / 3)
BAND = (22.5, 25.5)
CORNERS = ((2.5, 2.5), (29.5, 2.5), (2.5, 29.5), (29.5, 29.5))


def _edge_distance(p, a, b):
    """Signed distance of p from the line a-b; positive on the triangle's inner side."""
    (px, py), (ax, ay), (bx, by) = p, a, b
    length = ((bx - ax) ** 2 + (by - ay) ** 2) ** 0.5
    return ((bx - ax) * (py - ay) - (by - ay) * (px - ax)) / length


def _in_cross(p, centre, half_length, half_width):
    dx, dy = abs(p[0] - centre[0]), abs(p[1] - centre[1])
    return (dx <= half_length and dy <= half_width) or (dy <= half_length and dx <= half_width)


def shade(x, y):
    """Grey level of the point (x, y) of the 32-unit grid."""
    p = (x, y)
    if any(_in_cross(p, c, 1.5, 0.45) for c in CORNERS):
        return LIGHT
    if (x - DISC_CENTRE[0]) ** 2 + (y - DISC_CENTRE[1]) ** 2 > DISC_RADIUS ** 2:
        return BLACK
    a, b, c = TRIANGLE
    # Vertices run counter-clockwise on screen, so inside is where all three are negative.
    distances = [-_edge_distance(p, a, b), -_edge_distance(p, b, c), -_edge_distance(p, c, a)]
    if min(distances) >= 0 and min(distances) < OUTLINE:
        return BLACK
    if _in_cross(p, PLUS_CENTRE, 2.2, 0.6):
        return GREY
    if BAND[0] <= y <= BAND[1]:
        return BLACK
    return WHITE


def render(size, zoom=1.0):
    """RGBA bytes, rows from the top, with 4 x 4 samples per pixel; zoom < 1 shrinks the
    drawing about the centre onto a black field."""
    samples = 4
    scale = 32.0 / size / zoom
    shift = 16.0 - 16.0 / zoom
    out = bytearray()
    for row in range(size):
        for column in range(size):
            total = 0
            for sy in range(samples):
                for sx in range(samples):
                    x = (column + (sx + 0.5) / samples) * scale + shift
                    y = (row + (sy + 0.5) / samples) * scale + shift
                    total += shade(x, y) if 0 <= x <= 32 and 0 <= y <= 32 else BLACK
            grey = round(total / (samples * samples))
            out += bytes((grey, grey, grey, 255))
    return bytes(out)


def png(size, rgba):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    stride = size * 4
    raw = b"".join(b"\x00" + rgba[row * stride:(row + 1) * stride] for row in range(size))
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


def ico_bitmap(size, rgba):
    """A classic icon image: BITMAPINFOHEADER, BGRA rows from the bottom, empty AND mask."""
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    pixels = bytearray()
    for row in reversed(range(size)):
        for column in range(size):
            r, g, b, a = rgba[(row * size + column) * 4:(row * size + column) * 4 + 4]
            pixels += bytes((b, g, r, a))
    mask_stride = ((size + 31) // 32) * 4
    return header + bytes(pixels) + bytes(mask_stride * size)


def ico(images):
    """images: list of (size, bytes of the image); 256 is written as 0 in the directory."""
    directory = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    body = b""
    for size, data in images:
        directory += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(data), offset + len(body))
        body += data
    return directory + body


def icns(entries):
    body = b"".join(kind + struct.pack(">I", len(data) + 8) + data for kind, data in entries)
    return b"icns" + struct.pack(">I", len(body) + 8) + body


def window_icon_header(rgba):
    rows = []
    for start in range(0, len(rgba), 16):
        rows.append("    " + ", ".join(f"0x{value:02x}" for value in rgba[start:start + 16]) + ",")
    return (
        "// Generated by host/icons/generate.py; do not edit.\n"
        "#pragma once\n\n#include <array>\n#include <cstdint>\n\nnamespace quillora::icons {\n\n"
        "// The 32 x 32 window icon: 8-bit RGBA, rows from the top.\n"
        "inline constexpr int kWindowIconSize = 32;\n"
        f"inline constexpr std::array<std::uint8_t, {len(rgba)}> kWindowIconRgba{{\n"
        + "\n".join(rows)
        + "\n};\n\n}  // namespace quillora::icons\n"
    )


def outputs():
    pictures = {size: render(size) for size in (16, 32, 48, 128, 256)}
    return {
        "32x32.png": png(32, pictures[32]),
        "128x128.png": png(128, pictures[128]),
        "128x128@2x.png": png(256, pictures[256]),
        "icon.icns": icns([(b"icp5", png(32, pictures[32])), (b"ic07", png(128, pictures[128])),
                           (b"ic08", png(256, pictures[256]))]),
        "icon.ico": ico([(16, ico_bitmap(16, pictures[16])), (32, ico_bitmap(32, pictures[32])),
                         (48, ico_bitmap(48, pictures[48])), (256, png(256, pictures[256]))]),
        "window_icon.hpp": window_icon_header(pictures[32]).encode(),
        "../../assets/web-icons/icon-192.png": png(192, render(192)),
        "../../assets/web-icons/icon-512.png": png(512, render(512)),
        "../../assets/web-icons/icon-maskable-512.png": png(512, render(512, zoom=0.8)),
    }


def main(argv):
    check = "--check" in argv[1:]
    stale = []
    for name, data in outputs().items():
        path = HERE / name
        if check:
            if not path.exists() or path.read_bytes() != data:
                stale.append(name)
        else:
            path.write_bytes(data)
    if stale:
        print("out of date with generate.py: " + ", ".join(stale) + " (run host/icons/generate.py)", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
