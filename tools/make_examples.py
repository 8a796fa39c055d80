#!/usr/bin/python3
"""Makes the example depth maps and textures in examples/.

Depth maps: SHAPES.PCX (rectangles and discs at several depths), SPHERE.PCX, TEXT.PCX (block
letters on a plate), TORUS.PCX, and hills.png (a 16-bit greyscale PNG, as other programs write
depth maps). Textures, 100 pixels wide like kaldrix's default pattern width:
FINE.PCX (fine random colours) and GRADIENT.PCX (a smooth colour field).

Every picture is computed here from a few numbers, with no outside data and no library beyond
Python's own, so that the same script always gives the same bytes. The PCX files follow the rules
of kaldrix-pcx's writer (the program's capture layout), so `kaldrix-pcx png` followed by
`kaldrix-pcx depth` gives a depth map back byte for byte.

Depth maps: with kaldrix's defaults (no D option) colour 128 lies in the plane of the border and a
larger index is nearer. The backgrounds are 128, so they lie flat with the border, and the shapes
rise to at most 255.

    tools/make_examples.py            write the examples into examples/
    tools/make_examples.py --check    make them in a temporary directory and compare
"""

import argparse
import math
import os
import struct
import sys
import tempfile
import zlib

BACKGROUND = 128  # in the border's plane with kaldrix's default depth
NEAREST = 255


# --- PCX in the capture layout -------------------------------------------------------------


def encode_row(row):
    """Run-length codes one row by itself: runs of up to 63, never across the row's end, a value
    of 0xC0 or above always behind a count byte."""
    out = bytearray()

    def emit(value, count):
        if count > 1 or value >= 0xC0:
            out.append(0xC0 + count)
        out.append(value)

    previous, count = None, 0
    for pixel in row:
        if pixel == previous:
            count += 1
            if count == 63:
                emit(pixel, count)
                count = 0
        else:
            if count:
                emit(previous, count)
            previous, count = pixel, 1
    if count:
        emit(previous, count)
    return out


def pcx_bytes(width, height, pixels, palette):
    """A 256-colour PCX: version 5, run-length coded, one 8-bit plane, rows of the even width
    (an odd row's pad pixel repeats its last pixel), the picture's size in the resolution and
    screen-size fields, and the 769-byte palette trailer."""
    even = width + width % 2
    header = bytearray(128)
    header[0:4] = bytes([10, 5, 1, 8])
    struct.pack_into("<HHHHHH", header, 4, 0, 0, width - 1, height - 1, width, height)
    header[65] = 1
    struct.pack_into("<HHHH", header, 66, even, 0, width, height)
    data = bytearray(header)
    for y in range(height):
        row = list(pixels[y * width:(y + 1) * width])
        if even != width:
            row.append(row[-1])
        data += encode_row(row)
    data.append(12)
    for colour in palette:
        data += bytes(colour)
    return bytes(data)


GREY_RAMP = [(i, i, i) for i in range(256)]


def clamp(value):
    return max(0, min(255, int(round(value))))


# --- Depth maps ----------------------------------------------------------------------------


def raised_shapes(width=320, height=240):
    """Rectangles and discs at four depths, one standing on another."""
    depth = [BACKGROUND] * (width * height)

    def rectangle(left, top, right, bottom, level):
        for y in range(top, bottom):
            for x in range(left, right):
                depth[y * width + x] = level

    def disc(cx, cy, radius, level):
        for y in range(cy - radius, cy + radius + 1):
            for x in range(cx - radius, cx + radius + 1):
                if (x - cx) ** 2 + (y - cy) ** 2 <= radius * radius:
                    depth[y * width + x] = level

    rectangle(20, 20, 150, 110, 160)
    rectangle(50, 45, 120, 85, 208)  # a step on the first
    disc(230, 70, 50, 192)
    disc(90, 180, 40, 224)
    rectangle(180, 150, 300, 220, 176)
    disc(240, 185, 25, NEAREST)  # the nearest point, on the last rectangle
    return width, height, depth


def sphere(width=320, height=240, radius=100):
    """A half sphere rising from the background to the nearest level at its centre."""
    cx, cy = (width - 1) / 2, (height - 1) / 2
    depth = []
    for y in range(height):
        for x in range(width):
            d2 = ((x - cx) ** 2 + (y - cy) ** 2) / radius**2
            rise = math.sqrt(1 - d2) if d2 < 1 else 0.0
            depth.append(clamp(BACKGROUND + (NEAREST - BACKGROUND) * rise))
    return width, height, depth


def torus(width=320, height=240, ring=75, tube=32):
    """A ring seen from above: a tube of radius `tube` around a circle of radius `ring`."""
    cx, cy = (width - 1) / 2, (height - 1) / 2
    depth = []
    for y in range(height):
        for x in range(width):
            off = math.sqrt((x - cx) ** 2 + (y - cy) ** 2) - ring
            rise = math.sqrt(1 - (off / tube) ** 2) if abs(off) < tube else 0.0
            depth.append(clamp(BACKGROUND + (NEAREST - BACKGROUND) * rise))
    return width, height, depth


# A 5x7 block font of our own, only the letters the example needs.
FONT = {
    "K": ["X...X", "X..X.", "X.X..", "XX...", "X.X..", "X..X.", "X...X"],
    "A": [".XXX.", "X...X", "X...X", "XXXXX", "X...X", "X...X", "X...X"],
    "L": ["X....", "X....", "X....", "X....", "X....", "X....", "XXXXX"],
    "D": ["XXXX.", "X...X", "X...X", "X...X", "X...X", "X...X", "XXXX."],
    "R": ["XXXX.", "X...X", "X...X", "XXXX.", "X.X..", "X..X.", "X...X"],
    "I": ["XXXXX", "..X..", "..X..", "..X..", "..X..", "..X..", "XXXXX"],
    "X": ["X...X", "X...X", ".X.X.", "..X..", ".X.X.", "X...X", "X...X"],
    "3": ["XXXX.", "....X", "....X", ".XXX.", "....X", "....X", "XXXX."],
    " ": [".....", ".....", ".....", ".....", ".....", ".....", "....."],
}


def text_relief(lines=("KALDRIX", "3 D"), width=320, height=200, cell=6):
    """Block letters standing on a raised plate: the plate at 176, the letters at 240."""
    depth = [BACKGROUND] * (width * height)
    plate = (12, 12, width - 12, height - 12)
    for y in range(plate[1], plate[3]):
        for x in range(plate[0], plate[2]):
            depth[y * width + x] = 176
    line_height = 7 * cell
    gap = cell * 3
    top = (height - (len(lines) * line_height + (len(lines) - 1) * gap)) // 2
    for number, line in enumerate(lines):
        line_width = (len(line) * 6 - 1) * cell
        left = (width - line_width) // 2
        y0 = top + number * (line_height + gap)
        for index, letter in enumerate(line):
            for row, bits in enumerate(FONT[letter]):
                for column, bit in enumerate(bits):
                    if bit != "X":
                        continue
                    x0 = left + (index * 6 + column) * cell
                    for y in range(y0 + row * cell, y0 + (row + 1) * cell):
                        for x in range(x0, x0 + cell):
                            depth[y * width + x] = 240
    return width, height, depth


# --- Textures ------------------------------------------------------------------------------


class XorShift32:
    """A small generator of our own, so that the noise never depends on Python's version."""

    def __init__(self, seed):
        self.state = seed & 0xFFFFFFFF or 1

    def next(self):
        x = self.state
        x ^= (x << 13) & 0xFFFFFFFF
        x ^= x >> 17
        x ^= (x << 5) & 0xFFFFFFFF
        self.state = x
        return x

    def below(self, n):
        return self.next() % n


def fine_noise(width=100, height=100, seed=20240611):
    """Random pixels over a palette of 256 random colours, the finest pattern to fuse. Entry 0
    is black, as the rows kaldrix keeps free above the picture for its marks show colour 0."""
    rng = XorShift32(seed)
    palette = [(0, 0, 0)] + [(rng.below(256), rng.below(256), rng.below(256)) for _ in range(255)]
    pixels = [rng.below(256) for _ in range(width * height)]
    return width, height, pixels, palette


def smooth_gradient(width=100, height=100):
    """A soft photo-like colour field: a sunset ramp of 256 colours over waves that repeat with
    the tile, so that neighbouring tiles join without a seam."""
    stops = [(0, (20, 24, 82)), (90, (120, 40, 130)), (170, (235, 110, 60)), (255, (255, 226, 140))]
    palette = []
    for i in range(256):
        for (a, ca), (b, cb) in zip(stops, stops[1:]):
            if a <= i <= b:
                t = (i - a) / (b - a)
                palette.append(tuple(clamp(p + (q - p) * t) for p, q in zip(ca, cb)))
                break
    pixels = []
    for y in range(height):
        for x in range(width):
            u, v = x / width, y / height
            wave = 0.15 + 0.45 * bump(u) * bump(v + 0.25) + 0.4 * bump(u + 2 * v)
            pixels.append(clamp(255 * wave))
    return width, height, pixels, palette


def bump(t):
    """A smooth hill of height 1 over each whole period of t, 0 at whole numbers. Sums and
    products only: unlike sin, it comes out the same to the last bit on every machine."""
    t -= math.floor(t)
    return 16 * t * t * (1 - t) * (1 - t)


def png_grey16_bytes(width, height, levels):
    """A 16-bit greyscale PNG of the given levels (0 to 65535, row by row): what a 3-D program's
    depth pass gives. Every row has the Up filter, which leaves the small steps of a smooth
    surface for zlib to pack."""

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    header = struct.pack(">IIBBBBB", width, height, 16, 0, 0, 0, 0)
    raw = bytearray()
    above = bytes(2 * width)
    for y in range(height):
        row = b"".join(struct.pack(">H", value) for value in levels[y * width:(y + 1) * width])
        raw.append(2)
        raw += bytes((a - b) & 0xFF for a, b in zip(row, above))
        above = row
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b""))


def rolling_hills(width=720, height=540):
    """Hills that rise out of a plane at the border's depth, larger than 640x480 has room for,
    so that kaldrix fits it to the mode. The levels have 12 bits of the 16, finer than a depth
    map's 256 steps, coarse enough to keep the file small."""
    levels = []
    for y in range(height):
        for x in range(width):
            u, v = x / width, y / height
            hill = bump(2 * u) * bump(1.5 * v + 0.25) + 0.6 * bump(3 * u + 0.5) * bump(3 * v)
            level = (BACKGROUND + (NEAREST - BACKGROUND) * hill / 1.6) * 257
            levels.append(min(65535, round(level / 16) * 16))
    return width, height, levels


def examples():
    """Every example file: name and bytes."""
    files = {}
    for name, make in [("SHAPES", raised_shapes), ("SPHERE", sphere), ("TEXT", text_relief),
                       ("TORUS", torus)]:
        width, height, depth = make()
        files[name + ".PCX"] = pcx_bytes(width, height, depth, GREY_RAMP)
    for name, make in [("FINE", fine_noise), ("GRADIENT", smooth_gradient)]:
        width, height, pixels, palette = make()
        files[name + ".PCX"] = pcx_bytes(width, height, pixels, palette)
    files["hills.png"] = png_grey16_bytes(*rolling_hills())
    return files


def write_all(directory):
    os.makedirs(directory, exist_ok=True)
    for name, data in examples().items():
        with open(os.path.join(directory, name), "wb") as out:
            out.write(data)


def check(directory):
    """Gives the names of the committed files that differ from freshly made ones."""
    with tempfile.TemporaryDirectory() as fresh:
        write_all(fresh)
        differing = []
        for name in sorted(os.listdir(fresh)):
            committed = os.path.join(directory, name)
            with open(os.path.join(fresh, name), "rb") as made:
                expected = made.read()
            if not os.path.exists(committed):
                differing.append(name + " (missing)")
                continue
            with open(committed, "rb") as existing:
                if existing.read() != expected:
                    differing.append(name)
        return differing


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description="Makes the example depth maps and textures.")
    parser.add_argument("--check", action="store_true",
                        help="compare freshly made examples with the committed ones")
    parser.add_argument("--directory", default=os.path.join(here, "..", "examples"),
                        help="where the examples are (default: examples/ of the repository)")
    arguments = parser.parse_args()
    if arguments.check:
        differing = check(arguments.directory)
        for name in differing:
            print("make_examples.py: differs from a fresh one: " + name, file=sys.stderr)
        return 1 if differing else 0
    write_all(arguments.directory)
    return 0


if __name__ == "__main__":
    sys.exit(main())
