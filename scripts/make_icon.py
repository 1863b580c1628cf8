#!/usr/bin/env python3
"""Draws the application icon and writes it as a Windows .ico file.

The emblem is a blue tile holding a white manifest sheet and a green arrow pointing down,
for "files prepared for download". Every image is rendered from the same shapes at 16, 32
and 48 pixels, each at 4, 8 and 24 bits per pixel with a transparency mask.

Usage: make_icon.py OUTPUT.ico
"""

import struct
import sys

SIZES = (16, 32, 48)
SUPERSAMPLE = 4

BLUE_TOP = (40, 110, 190)
BLUE_BOTTOM = (20, 62, 130)
SHEET = (255, 255, 255)
LINE = (120, 150, 190)
ARROW = (46, 170, 70)
ARROW_EDGE = (20, 110, 40)


def inside_rounded_rect(x, y, left, top, right, bottom, radius):
    if not (left <= x <= right and top <= y <= bottom):
        return False
    cx = min(max(x, left + radius), right - radius)
    cy = min(max(y, top + radius), bottom - radius)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius**2


def inside_polygon(x, y, points):
    inside = False
    count = len(points)
    for i in range(count):
        x1, y1 = points[i]
        x2, y2 = points[(i + 1) % count]
        if (y1 > y) != (y2 > y) and x < x1 + (y - y1) * (x2 - x1) / (y2 - y1):
            inside = not inside
    return inside


def rect(left, top, right, bottom):
    return lambda x, y: left <= x <= right and top <= y <= bottom


ARROW_OUTLINE = [(0.60, 0.40), (0.80, 0.40), (0.80, 0.60), (0.93, 0.60), (0.70, 0.90),
                 (0.47, 0.60), (0.60, 0.60)]
ARROW_FILL = [(0.64, 0.44), (0.76, 0.44), (0.76, 0.64), (0.85, 0.64), (0.70, 0.84),
              (0.55, 0.64), (0.64, 0.64)]


def shapes(shaded):
    """The picture as (test, colour) layers in painting order; colour may depend on y.
    Unshaded, the tile is one flat blue, for images with few colours."""
    tile = lambda x, y: inside_rounded_rect(x, y, 0.03, 0.03, 0.97, 0.97, 0.2)
    shade = (lambda y: y) if shaded else (lambda y: 0.5)
    yield tile, lambda y: tuple(
        round(a + (b - a) * shade(y)) for a, b in zip(BLUE_TOP, BLUE_BOTTOM))
    yield rect(0.20, 0.13, 0.62, 0.82), lambda y: SHEET
    for top in (0.26, 0.42, 0.58):
        yield rect(0.28, top, 0.54, top + 0.07), lambda y: LINE
    yield lambda x, y: inside_polygon(x, y, ARROW_OUTLINE), lambda y: ARROW_EDGE
    yield lambda x, y: inside_polygon(x, y, ARROW_FILL), lambda y: ARROW


def render(size, smooth):
    """Returns rows of (r, g, b, opaque) pixels, top row first. Smooth images are
    anti-aliased and shaded; the others keep to the few colours of the shapes."""
    samples = SUPERSAMPLE if smooth else 1
    layers = list(shapes(smooth))
    pixels = []
    for py in range(size):
        row = []
        for px in range(size):
            total = [0.0, 0.0, 0.0]
            covered = 0
            for sy in range(samples):
                for sx in range(samples):
                    x = (px + (sx + 0.5) / samples) / size
                    y = (py + (sy + 0.5) / samples) / size
                    colour = None
                    for test, paint in layers:
                        if test(x, y):
                            colour = paint(y)
                    if colour is not None:
                        covered += 1
                        for i in range(3):
                            total[i] += colour[i]
            opaque = covered * 2 >= samples * samples
            if covered:
                colour = tuple(round(c / covered) for c in total)
            else:
                colour = (0, 0, 0)
            row.append((*colour, opaque))
        pixels.append(row)
    return pixels


def nearest(palette, colour):
    return min(range(len(palette)),
               key=lambda i: sum((palette[i][k] - colour[k]) ** 2 for k in range(3)))


def make_palette(pixels, count):
    """The `count` most frequent opaque colours, padded with black."""
    frequency = {}
    for row in pixels:
        for r, g, b, opaque in row:
            if opaque:
                frequency[(r, g, b)] = frequency.get((r, g, b), 0) + 1
    palette = sorted(frequency, key=lambda c: -frequency[c])[:count]
    return palette + [(0, 0, 0)] * (count - len(palette))


def pad(row_bytes):
    return row_bytes + b"\0" * (-len(row_bytes) % 4)


def pack_bits(values, bits):
    out = bytearray()
    per_byte = 8 // bits
    for i in range(0, len(values), per_byte):
        byte = 0
        for j in range(per_byte):
            value = values[i + j] if i + j < len(values) else 0
            byte |= value << (8 - bits * (j + 1))
        out.append(byte)
    return bytes(out)


def encode_image(size, bits):
    """One icon image: header, palette, colour bits and mask, rows bottom-up."""
    # At 16 pixels anti-aliasing only blurs the shapes; with 16 colours it cannot be shown.
    pixels = render(size, smooth=size > 16 and bits > 4)
    palette = make_palette(pixels, 1 << bits) if bits <= 8 else []
    colour_rows = []
    mask_rows = []
    for row in reversed(pixels):
        if bits == 24:
            data = b"".join(bytes((b, g, r)) if opaque else b"\0\0\0" for r, g, b, opaque in row)
        else:
            indexes = [nearest(palette, (r, g, b)) if opaque else 0 for r, g, b, opaque in row]
            data = pack_bits(indexes, bits)
        colour_rows.append(pad(data))
        mask_rows.append(pad(pack_bits([0 if p[3] else 1 for p in row], 1)))
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, bits, 0,
                         sum(map(len, colour_rows)) + sum(map(len, mask_rows)), 0, 0,
                         len(palette), 0)
    table = b"".join(bytes((b, g, r, 0)) for r, g, b in palette)
    return header + table + b"".join(colour_rows) + b"".join(mask_rows)


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    images = [(size, bits, encode_image(size, bits)) for size in SIZES for bits in (4, 8, 24)]
    directory = struct.pack("<HHH", 0, 1, len(images))
    offset = len(directory) + 16 * len(images)
    entries = b""
    for size, bits, data in images:
        colours = 16 if bits == 4 else 0
        entries += struct.pack("<BBBBHHII", size, size, colours, 0, 1, bits, len(data), offset)
        offset += len(data)
    with open(sys.argv[1], "wb") as out:
        out.write(directory + entries + b"".join(data for _, _, data in images))


if __name__ == "__main__":
    main()
