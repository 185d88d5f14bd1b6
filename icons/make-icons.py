#!/usr/bin/env python3
# Draws the program's icon (a page with a bold arrow across it: "this file gets a new name") and writes it twice
# from the same shapes: a 32x32 palette PNG with 16 colours, and a scalable SVG.
# Usage: make-icons.py [OUTDIR]   (default: the folder of this script). Needs only the standard library.
import os
import struct
import sys
import zlib

SIZE = 32

# Index 0 is transparent; 16 entries keep the PNG at 4 bits per pixel.
PALETTE = [
    ("transparent", (0, 0, 0)),
    ("outline", (0x1e, 0x26, 0x30)),
    ("paper", (0xff, 0xff, 0xff)),
    ("fold", (0xc8, 0xd0, 0xda)),
    ("text", (0x7c, 0x88, 0x98)),
    ("arrow-dark", (0x1f, 0x5e, 0x24)),
    ("arrow", (0x3c, 0xa0, 0x44)),
    ("arrow-light", (0x8c, 0xd6, 0x7e)),
    ("shade", (0xe6, 0xea, 0xf0)),
    ("unused9", (0, 0, 0)),
    ("unused10", (0, 0, 0)),
    ("unused11", (0, 0, 0)),
    ("unused12", (0, 0, 0)),
    ("unused13", (0, 0, 0)),
    ("unused14", (0, 0, 0)),
    ("unused15", (0, 0, 0)),
]
INDEX = {name: i for i, (name, _) in enumerate(PALETTE)}

# Shapes in a 32x32 coordinate space, painted in order. A pixel takes the colour of the last shape that covers
# its centre, so the raster has hard edges and only palette colours.
SHAPES = [
    # the page, with its top right corner folded over
    ("outline", [(3, 1), (18, 1), (25, 8), (25, 31), (3, 31)]),
    ("paper", [(4, 2), (17.6, 2), (24, 8.4), (24, 30), (4, 30)]),
    ("shade", [(4, 27), (24, 27), (24, 30), (4, 30)]),
    ("outline", [(17, 1), (18, 1), (18, 8), (25, 8), (25, 9), (17, 9)]),
    ("fold", [(18, 2.4), (23.6, 8), (18, 8)]),
    # lines of text on the page
    ("text", [(7, 6), (15, 6), (15, 7), (7, 7)]),
    ("text", [(7, 10), (21, 10), (21, 11), (7, 11)]),
    ("text", [(7, 14), (19, 14), (19, 15), (7, 15)]),
    ("text", [(7, 18), (8, 18), (8, 19), (7, 19)]),
    ("text", [(7, 22), (8, 22), (8, 23), (7, 23)]),
    # the arrow: outline, body, and a highlight along its upper edges
    ("arrow-dark", [(9, 17), (19, 17), (19, 12), (29, 22), (19, 32), (19, 27), (9, 27)]),
    ("arrow", [(10, 18), (20, 18), (20, 14.4), (27.6, 22), (20, 29.6), (20, 26), (10, 26)]),
    ("arrow-light", [(10, 18), (20, 18), (20, 19), (10, 19)]),
    ("arrow-light", [(20, 14.4), (25.6, 20), (24.2, 20), (20, 15.8)]),
]


def inside(polygon, x, y):
    hit = False
    n = len(polygon)
    for i in range(n):
        x1, y1 = polygon[i]
        x2, y2 = polygon[(i + 1) % n]
        if (y1 > y) != (y2 > y):
            cross = x1 + (y - y1) * (x2 - x1) / (y2 - y1)
            if x < cross:
                hit = not hit
    return hit


def rasterize():
    pixels = [[0] * SIZE for _ in range(SIZE)]
    for colour, polygon in SHAPES:
        for y in range(SIZE):
            for x in range(SIZE):
                if inside(polygon, x + 0.5, y + 0.5):
                    pixels[y][x] = INDEX[colour]
    return pixels


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xffffffff)


def write_png(path, pixels):
    raw = bytearray()
    for row in pixels:
        raw.append(0)  # no filter
        for x in range(0, SIZE, 2):
            raw.append((row[x] << 4) | row[x + 1])
    plte = b"".join(bytes(rgb) for _, rgb in PALETTE)
    trns = bytes([0])  # index 0 fully transparent, the others opaque
    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", SIZE, SIZE, 4, 3, 0, 0, 0))
    png += chunk(b"PLTE", plte)
    png += chunk(b"tRNS", trns)
    png += chunk(b"IDAT", zlib.compress(bytes(raw), 9))
    png += chunk(b"IEND", b"")
    with open(path, "wb") as out:
        out.write(png)


def write_svg(path):
    def hexcolour(name):
        return "#%02x%02x%02x" % PALETTE[INDEX[name]][1]

    lines = [
        '<?xml version="1.0" encoding="UTF-8"?>',
        '<svg xmlns="http://www.w3.org/2000/svg" width="32" height="32" viewBox="0 0 32 32">',
        '  <title>Marvolettiskand</title>',
    ]
    for colour, polygon in SHAPES:
        points = " ".join("%g,%g" % p for p in polygon)
        lines.append('  <polygon fill="%s" stroke="none" points="%s"/>' % (hexcolour(colour), points))
    lines += ["</svg>", ""]
    with open(path, "w", encoding="utf-8") as out:
        out.write("\n".join(lines))


def main():
    outdir = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    write_png(os.path.join(outdir, "marvolettiskand-32.png"), rasterize())
    write_svg(os.path.join(outdir, "marvolettiskand.svg"))


if __name__ == "__main__":
    main()
