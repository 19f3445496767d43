#!/usr/bin/env python3
"""Draws the six tray icons (gray, green, yellow, each with an unread-dot variant) as multi-size
.ico files with PNG entries. Standard library only: the shapes are rasterised with 4x4
supersampling, encoded as PNG and packed into ICO.

    python3 tools/make_tray_icons.py [output_dir]    (default: assets/tray beside this script's repo)
"""
import math
import os
import struct
import sys
import zlib

SIZES = (16, 24, 32, 48, 256)
# colour, glyph cut out of the shield: none (not connected), check (connected), dots (in progress)
COLOURS = {
    "gray": ((0x8A, 0x93, 0xA3), None),
    "green": ((0x00, 0xC8, 0x6E), "check"),
    "yellow": ((0xFF, 0xB3, 0x00), "dots"),
}
WHITE = (0xFF, 0xFF, 0xFF)
DOT = (0xFF, 0x53, 0x70)
SAMPLES = 4

# Vector sources, in a unit square (x right, y down).
BADGE = ("circle", 0.5, 0.5, 0.47)


def shield_polygon():
    """A shield: flat shoulders, straight sides, a curved point at the bottom."""
    top, shoulder, side_bottom, tip = 0.20, 0.29, 0.52, 0.83
    left, right, centre = 0.27, 0.73, 0.5
    pts = [(centre, top), (right, shoulder), (right, side_bottom)]
    # Quadratic curve from the right side down to the tip, then mirrored up the left.
    ctrl = (right, 0.72)
    for i in range(1, 13):
        t = i / 12
        x = (1 - t) ** 2 * right + 2 * (1 - t) * t * ctrl[0] + t * t * centre
        y = (1 - t) ** 2 * side_bottom + 2 * (1 - t) * t * ctrl[1] + t * t * tip
        pts.append((x, y))
    mirrored = [(1 - x, y) for (x, y) in reversed(pts[3:-1])]
    pts += mirrored + [(left, side_bottom), (left, shoulder)]
    return pts


SHIELD = shield_polygon()
# A check mark cut out of the shield, drawn as a thick polyline.
CHECK = [(0.39, 0.52), (0.47, 0.60), (0.62, 0.43)]
CHECK_WIDTH = 0.065
DOTS = [(0.40, 0.50), (0.50, 0.50), (0.60, 0.50)]
DOTS_RADIUS = 0.037
DOT_CIRCLE = (0.80, 0.20, 0.19)
DOT_GAP = 0.055  # transparent ring separating the dot from the badge


def in_circle(x, y, c):
    _, cx, cy, r = c if len(c) == 4 else ("circle",) + c
    return (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def in_polygon(x, y, pts):
    inside = False
    j = len(pts) - 1
    for i in range(len(pts)):
        xi, yi = pts[i]
        xj, yj = pts[j]
        if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
            inside = not inside
        j = i
    return inside


def near_polyline(x, y, pts, half_width):
    for (ax, ay), (bx, by) in zip(pts, pts[1:]):
        dx, dy = bx - ax, by - ay
        t = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy)))
        px, py = ax + t * dx, ay + t * dy
        if (x - px) ** 2 + (y - py) ** 2 <= half_width * half_width:
            return True
    return False


def in_glyph(x, y, glyph):
    if glyph == "check":
        return near_polyline(x, y, CHECK, CHECK_WIDTH / 2)
    if glyph == "dots":
        return any(in_circle(x, y, (cx, cy, DOTS_RADIUS)) for cx, cy in DOTS)
    return False


def sample(x, y, colour, glyph, dot):
    """The colour and alpha of one sample point, front layer first."""
    if dot:
        if in_circle(x, y, DOT_CIRCLE):
            return DOT, 1.0
        cx, cy, r = DOT_CIRCLE
        if in_circle(x, y, (cx, cy, r + DOT_GAP)):
            return (0, 0, 0), 0.0
    if in_polygon(x, y, SHIELD):
        if in_glyph(x, y, glyph):
            return colour, 1.0
        return WHITE, 1.0
    if in_circle(x, y, BADGE):
        return colour, 1.0
    return (0, 0, 0), 0.0


def render(size, colour, glyph, dot):
    """RGBA rows, premultiplied while averaging, straight alpha on output."""
    rows = []
    step = 1.0 / (size * SAMPLES)
    for py in range(size):
        row = bytearray()
        for px in range(size):
            r = g = b = a = 0.0
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    x = (px * SAMPLES + sx + 0.5) * step
                    y = (py * SAMPLES + sy + 0.5) * step
                    (cr, cg, cb), ca = sample(x, y, colour, glyph, dot)
                    r += cr * ca
                    g += cg * ca
                    b += cb * ca
                    a += ca
            n = SAMPLES * SAMPLES
            if a > 0:
                row += bytes((round(r / a), round(g / a), round(b / a), round(255 * a / n)))
            else:
                row += b"\0\0\0\0"
        rows.append(bytes(row))
    return rows


def png(size, rows):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    raw = b"".join(b"\0" + row for row in rows)
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9))
            + chunk(b"IEND", b""))


def ico(images):
    """images: list of (size, png bytes)."""
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    entries, blobs = b"", b""
    for size, data in images:
        dim = 0 if size >= 256 else size
        entries += struct.pack("<BBBBHHII", dim, dim, 0, 0, 1, 32, len(data), offset)
        blobs += data
        offset += len(data)
    return out + entries + blobs


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    out_dir = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "assets", "tray")
    os.makedirs(out_dir, exist_ok=True)
    for name, (colour, glyph) in COLOURS.items():
        for dot in (False, True):
            images = [(s, png(s, render(s, colour, glyph, dot))) for s in SIZES]
            file_name = "tray_%s%s.ico" % (name, "_dot" if dot else "")
            with open(os.path.join(out_dir, file_name), "wb") as f:
                f.write(ico(images))
            print(file_name)


if __name__ == "__main__":
    main()
