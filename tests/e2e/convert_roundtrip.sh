#!/usr/bin/env bash
# kaldrix-pcx against pictures written and read by other tools: PNGs and PGMs from PIL,
# ImageMagick and netpbm become depth maps whose indices are their grey levels; every PCX it
# writes is read by PIL, ImageMagick and netpbm without complaint; `png` agrees with PIL on
# captures and on other writers' PCX files; `texture` keeps to its colours and to the source.
# $1: the kaldrix binary; kaldrix-pcx is built beside it.
set -euo pipefail
converter="$(cd "$(dirname "$1")" && pwd)/kaldrix-pcx"
python=/usr/bin/python3
for tool in "$converter" "$python" convert identify pcxtoppm pamtopnm pnmtoplainpnm; do
  command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# Sources from PIL: 8-bit grey, 16-bit grey, grey stored as RGB, colour, palette, grey with
# alpha, RGBA; odd sizes, so that every row of the PCX has a pad pixel.
"$python" - <<'EOF'
from PIL import Image
import random
rng = random.Random(7)
w, h = 61, 37
def grey_levels(top):
    return [rng.randrange(top) for _ in range(w * h)]
im = Image.new("L", (w, h)); im.putdata(grey_levels(256)); im.save("grey8.png")
levels = grey_levels(65536) + [0, 65535]
im = Image.new("I;16", (w, h)); im.putdata(levels[:w * h - 2] + [0, 65535]); im.save("grey16.png")
g = grey_levels(256)
im = Image.new("RGB", (w, h)); im.putdata([(v, v, v) for v in g]); im.save("greyrgb.png")
im = Image.new("RGB", (w, h)); im.putdata([tuple(rng.randrange(256) for _ in range(3)) for _ in range(w * h)]); im.save("colour.png")
im.quantize(200).save("palette.png")
im.quantize(200).save("palettealpha.png", transparency=0)
im = Image.new("1", (w, h)); im.putdata([rng.randrange(2) * 255 for _ in range(w * h)]); im.save("bilevel.png")
im = Image.new("LA", (w, h)); im.putdata([(v, rng.randrange(256)) for v in g]); im.save("greyalpha.png")
im = Image.new("RGBA", (w, h)); im.putdata([(v, v, v, 0) for v in g]); im.save("clear.png")
EOF
# Sources from ImageMagick and netpbm: an interlaced PNG, 16-bit RGBA, a 16-bit grey PNG, raw and
# plain PGMs of 16 and 8 bits.
convert grey8.png -interlace PNG interlaced.png
convert colour.png -alpha set -depth 16 PNG64:rgba16.png
convert -size 53x29 gradient:black-white -depth 16 -colorspace Gray im16.png
convert im16.png -depth 16 pgm:im16.pgm
pnmtoplainpnm im16.pgm > plain16.pgm
convert -size 53x29 gradient:white-black -depth 8 -colorspace Gray im8.png
pamtopnm < <(convert im8.png -depth 8 pgm:- ) | pnmtoplainpnm > plain8.pgm

for source in grey8.png grey16.png greyrgb.png colour.png palette.png palettealpha.png \
              bilevel.png greyalpha.png clear.png interlaced.png rgba16.png im16.png im16.pgm \
              plain16.pgm im8.png plain8.pgm; do
  "$converter" depth "$source" "${source%.*}-${source##*.}.pcx"
done
"$converter" depth --invert grey8.png inverted.pcx

# PCX files through ImageMagick and netpbm: no word on standard error.
read_by_others() {
  for pcx in "$@"; do
    identify "$pcx" > /dev/null 2> identify.err
    [ ! -s identify.err ] || { echo "identify complains about $pcx:"; cat identify.err; exit 1; }
    pcxtoppm "$pcx" > "${pcx%.pcx}.ppm" 2> pcxtoppm.err
    [ ! -s pcxtoppm.err ] || { echo "pcxtoppm complains about $pcx:"; cat pcxtoppm.err; exit 1; }
  done
}
read_by_others ./*.pcx

"$python" - <<'EOF'
from PIL import Image
import sys

failures = []
def expect(condition, what):
    if not condition:
        failures.append(what)

def eight(v16):
    return (v16 * 255 + 32767) // 65535

def luma(r, g, b):  # Rec. 601 on 16-bit components, as kaldrix-pcx documents
    return (299 * r + 587 * g + 114 * b + 500) // 1000

def indices(name):
    im = Image.open(name)
    im.load()
    expect(im.format == "PCX", name + " is read as PCX")
    return list(im.getdata())

def on_black(v16, a16):  # alpha composited on black, as kaldrix-pcx documents
    return (v16 * a16 + 32767) // 65535

def levels_of(source):
    im = Image.open(source)
    if im.mode in ("I;16", "I"):
        return [eight(v) for v in im.getdata()]
    if im.mode == "1":
        return [255 if v else 0 for v in im.getdata()]
    if im.mode == "L":
        return list(im.getdata())
    if im.mode == "LA":
        return [eight(on_black(v * 257, a * 257)) for v, a in im.getdata()]
    if im.mode == "RGBA" or "transparency" in im.info:
        return [eight(on_black(luma(r * 257, g * 257, b * 257), a * 257))
                for r, g, b, a in im.convert("RGBA").getdata()]
    rgb = im.convert("RGB")
    return [eight(luma(r * 257, g * 257, b * 257)) for r, g, b in rgb.getdata()]

cases = {
    "grey8-png.pcx": "grey8.png", "grey16-png.pcx": "grey16.png", "greyrgb-png.pcx": "greyrgb.png",
    "colour-png.pcx": "colour.png", "palette-png.pcx": "palette.png",
    "palettealpha-png.pcx": "palettealpha.png", "bilevel-png.pcx": "bilevel.png",
    "interlaced-png.pcx": "grey8.png", "rgba16-png.pcx": "colour.png",
    "greyalpha-png.pcx": "greyalpha.png", "clear-png.pcx": "clear.png", "im16-png.pcx": "im16.png",
    "im8-png.pcx": "im8.png",
}
for pcx, source in cases.items():
    expect(indices(pcx) == levels_of(source), pcx + " holds the grey levels of " + source)

# The colour source agrees with PIL's own Rec. 601 conversion to grey, up to PIL's rounding in
# 16-bit fixed point.
pil = list(Image.open("colour.png").convert("L").getdata())
expect(max(abs(a - b) for a, b in zip(indices("colour-png.pcx"), pil)) <= 1,
       "colour luminance within 1 of PIL's convert('L')")
# The 16-bit extremes survive.
g16 = indices("grey16-png.pcx")
expect(g16[-2:] == [0, 255], "16-bit 0 and 65535 give 0 and 255")

# PGMs read as the same picture as the PNG they were made from.
expect(indices("im16-pgm.pcx") == indices("im16-png.pcx"), "raw 16-bit PGM equals its PNG")
expect(indices("plain16-pgm.pcx") == indices("im16-png.pcx"), "plain 16-bit PGM equals its PNG")
expect(indices("plain8-pgm.pcx") == indices("im8-png.pcx"), "plain 8-bit PGM equals its PNG")
expect(indices("inverted.pcx") == [255 - v for v in indices("grey8-png.pcx")], "--invert")

# netpbm's reading: the grey ramp palette shows each index as that grey.
for name in ["grey8-png", "im16-pgm"]:
    ppm = Image.open(name + ".ppm").convert("RGB")
    expect([p[0] for p in ppm.getdata()] == indices(name + ".pcx"), "pcxtoppm reads " + name)
    expect(all(p[0] == p[1] == p[2] for p in ppm.getdata()), "pcxtoppm shows grey for " + name)

# The header is the capture's: version 5, run-length coded, rows of the even width.
data = open("grey8-png.pcx", "rb").read()
expect(data[1] == 5 and data[2] == 1 and data[3] == 8 and data[65] == 1, "capture header")
expect(data[66] | data[67] << 8 == 62, "BytesPerLine is the even width 62")
expect(data[-769] == 12, "palette trailer")

for failure in failures:
    print("FAILED: " + failure)
sys.exit(1 if failures else 0)
EOF

# Sizes: --width and --fit shrink (never enlarge) and keep the aspect ratio.
"$python" -c "
from PIL import Image
Image.new('L', (1000, 500), 90).save('wide.png')
Image.new('L', (300, 1200), 90).save('tall.png')
Image.new('L', (50, 40), 90).save('small.png')"
check_size() {  # source, expected size, options...
  local source=$1 expected=$2
  shift 2
  "$converter" depth "$@" "$source" sized.pcx
  local got
  got=$(identify -format '%wx%h' sized.pcx)
  [ "$got" = "$expected" ] || { echo "depth $* $source: $got, expected $expected"; exit 1; }
}
check_size wide.png 340x170 --fit 640x480
check_size tall.png 70x280 --fit 640x480
check_size wide.png 170x85 --fit 320x200
check_size tall.png 25x100 --fit 320x200
check_size wide.png 980x490 --fit 1280x1024
check_size small.png 50x40 --fit 640x480
check_size wide.png 100x50 --width 100
check_size wide.png 1000x500 --width=2000
check_size small.png 50x40 --width 10000

# `png` of capture-layout files and of other writers' PCX: PIL sees the same pixels and palette.
"$converter" texture colour.png texture.pcx
"$python" -c "
from PIL import Image
im = Image.open('palette.png'); im.save('pil.pcx')
Image.open('grey8.png').save('pilgrey.pcx')"
convert palette.png -colors 100 PCX:magick.pcx
for pcx in grey8-png.pcx texture.pcx pil.pcx pilgrey.pcx magick.pcx; do
  "$converter" png "$pcx" "${pcx%.pcx}-back.png" 2> png.err
  [ ! -s png.err ] || { echo "png $pcx said:"; cat png.err; exit 1; }
done
"$python" - <<'EOF'
from PIL import Image
import sys
failures = []
for name in ["grey8-png", "texture", "pil", "pilgrey", "magick"]:
    pcx = Image.open(name + ".pcx")
    png = Image.open(name + "-back.png")
    if png.mode != "P" or png.format != "PNG":
        failures.append(name + ": not a palette PNG")
        continue
    if list(png.getdata()) != list(pcx.getdata()):
        failures.append(name + ": pixels differ")
    # PIL reads a grey-ramp palette as mode L with no palette of its own.
    palette = pcx.getpalette() if pcx.mode == "P" else [i // 3 for i in range(768)]
    if png.getpalette()[:len(palette)] != palette[:768]:
        failures.append(name + ": palette differs")
for failure in failures:
    print("FAILED: " + failure)
sys.exit(1 if failures else 0)
EOF

# `texture`: at most the colours asked for, and close to the source.
"$python" -c "
from PIL import Image
w, h = 160, 120
im = Image.new('RGB', (w, h))
im.putdata([(x * 255 // (w - 1), y * 255 // (h - 1), (x + 2 * y) * 255 // (w + 2 * h - 3))
            for y in range(h) for x in range(w)])
im.save('smooth.png')"
"$converter" texture smooth.png smooth256.pcx
"$converter" texture --dither smooth.png smooth256d.pcx
"$converter" texture --colors 16 smooth.png smooth16.pcx
"$converter" texture --colors 16 --dither smooth.png smooth16d.pcx
"$converter" texture palette.png exact.pcx
read_by_others texture.pcx smooth*.pcx exact.pcx
"$python" - <<'EOF'
from PIL import Image
import sys
failures = []
source = list(Image.open("smooth.png").getdata())

def mean_error_of(im, reference):
    got = list(im.convert("RGB").getdata())
    return sum(abs(a - b) for p, q in zip(got, reference) for a, b in zip(p, q)) / (3 * len(got))

# The bound: PIL's median cut at the same number of colours, an independent quantiser. Without
# dithering libimagequant must come within 10 % of it (it measured slightly better); dithering
# trades error per pixel for smoothness, so it may be up to half as much again. A broken palette
# or remapping misses these by far.
reference = {n: mean_error_of(Image.open("smooth.png").quantize(n, method=0, dither=0), source)
             for n in (256, 16)}
for name, colours, dithered in [("smooth256.pcx", 256, False), ("smooth256d.pcx", 256, True),
                                ("smooth16.pcx", 16, False), ("smooth16d.pcx", 16, True)]:
    im = Image.open(name)
    used = len(set(im.getdata()))
    if im.mode != "P" or used > colours:
        failures.append("%s: %s with %d colours" % (name, im.mode, used))
    error = mean_error_of(im, source)
    bound = reference[colours] * (1.1 * 1.5 if dithered else 1.1)
    print("%s: %d colours, mean error %.2f, bound %.2f" % (name, used, error, bound))
    if error > bound:
        failures.append("%s: mean error %.2f above %.2f" % (name, error, bound))
if list(Image.open("smooth16.pcx").getdata()) == list(Image.open("smooth16d.pcx").getdata()):
    failures.append("--dither changes nothing")
# A source of 200 colours fits the palette: nothing is lost.
exact = mean_error_of(Image.open("exact.pcx"), list(Image.open("palette.png").convert("RGB").getdata()))
if exact != 0:
    failures.append("200 colours are not kept exactly: mean error %.3f" % exact)
for failure in failures:
    print("FAILED: " + failure)
sys.exit(1 if failures else 0)
EOF
echo "convert round trips: ok"
