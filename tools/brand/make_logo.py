#!/usr/bin/env python3
"""Draws the Hadrel Chat logo: a white speech bubble carrying an "H" on a violet rounded square.

Writes assets/brand/logo.png (256 x 256) and the Windows program icon host/win/hadrel.ico
(16 to 256 pixels). Pure Python, so it runs anywhere: shapes are signed distance functions,
each pixel is sampled on a 4 x 4 grid for smooth edges.

    python3 tools/brand/make_logo.py
"""

import math
import os
import struct
import zlib

ROOT = os.path.normpath(os.path.join(os.path.dirname(__file__), "..", ".."))
ICON_SIZES = (16, 20, 24, 32, 40, 48, 64, 96, 128, 256)
SAMPLES = 4

TOP_LEFT = (0x8F, 0x72, 0xFF)
BOTTOM_RIGHT = (0x55, 0x36, 0xE0)
BUBBLE = (0xFF, 0xFF, 0xFF)
MARK = (0x62, 0x42, 0xF0)


def rounded_box(px, py, cx, cy, hw, hh, r):
    qx = abs(px - cx) - (hw - r)
    qy = abs(py - cy) - (hh - r)
    outside = math.hypot(max(qx, 0.0), max(qy, 0.0))
    return outside + min(max(qx, qy), 0.0) - r


def triangle(px, py, a, b, c):
    # Negative inside: the largest signed distance to the three edge lines (counter-clockwise).
    d = -1e9
    for (x0, y0), (x1, y1) in ((a, b), (b, c), (c, a)):
        ex, ey = x1 - x0, y1 - y0
        length = math.hypot(ex, ey)
        d = max(d, ((px - x0) * ey - (py - y0) * ex) / length)
    return d


def background(x, y):
    return rounded_box(x, y, 0.5, 0.5, 0.5, 0.5, 0.23)


def bubble(x, y):
    body = rounded_box(x, y, 0.5, 0.47, 0.31, 0.23, 0.15)
    tail = triangle(x, y, (0.27, 0.60), (0.43, 0.68), (0.24, 0.82))
    return min(body, tail)


def mark(x, y):
    left = rounded_box(x, y, 0.395, 0.47, 0.035, 0.125, 0.025)
    right = rounded_box(x, y, 0.605, 0.47, 0.035, 0.125, 0.025)
    bar = rounded_box(x, y, 0.5, 0.47, 0.14, 0.03, 0.02)
    return min(left, right, bar)


def over(dst, colour, alpha):
    r, g, b, a = dst
    out_a = alpha + a * (1 - alpha)
    if out_a == 0:
        return (0.0, 0.0, 0.0, 0.0)
    mix = lambda s, d: (s * alpha + d * a * (1 - alpha)) / out_a
    return (mix(colour[0], r), mix(colour[1], g), mix(colour[2], b), out_a)


def render(size):
    rows = []
    step = 1.0 / (size * SAMPLES)
    for j in range(size):
        row = bytearray([0])  # PNG filter: none
        for i in range(size):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sj in range(SAMPLES):
                for si in range(SAMPLES):
                    x = (i * SAMPLES + si + 0.5) * step
                    y = (j * SAMPLES + sj + 0.5) * step
                    pixel = (0.0, 0.0, 0.0, 0.0)
                    if background(x, y) <= 0:
                        t = (x + y) / 2
                        grad = tuple(TOP_LEFT[k] + (BOTTOM_RIGHT[k] - TOP_LEFT[k]) * t for k in range(3))
                        pixel = over(pixel, grad, 1.0)
                        if bubble(x, y) <= 0:
                            pixel = over(pixel, BUBBLE, 1.0)
                            if mark(x, y) <= 0:
                                pixel = over(pixel, MARK, 1.0)
                    # Accumulate premultiplied, so that edges do not darken.
                    acc[0] += pixel[0] * pixel[3]
                    acc[1] += pixel[1] * pixel[3]
                    acc[2] += pixel[2] * pixel[3]
                    acc[3] += pixel[3]
            n = SAMPLES * SAMPLES
            alpha = acc[3] / n
            if alpha > 0:
                rgb = [round(acc[k] / acc[3]) for k in range(3)]
            else:
                rgb = [0, 0, 0]
            row += bytes(rgb + [round(alpha * 255)])
        rows.append(bytes(row))
    return rows


def png(size, rows):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(b"".join(rows), 9))
            + chunk(b"IEND", b""))


def ico(images):
    # Every entry is a PNG image, which the system reads at every size.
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
    logo = png(256, render(256))
    with open(os.path.join(ROOT, "assets", "brand", "logo.png"), "wb") as f:
        f.write(logo)
    images = [(size, logo if size == 256 else png(size, render(size))) for size in ICON_SIZES]
    with open(os.path.join(ROOT, "host", "win", "hadrel.ico"), "wb") as f:
        f.write(ico(images))


if __name__ == "__main__":
    main()
