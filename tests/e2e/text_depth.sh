#!/usr/bin/env bash
# `kaldrix-pcx depth --text` as a user meets it, held against an independent render: PIL draws
# the same words in the same font file at the size the converter says it set them at, and every
# pixel of PIL's ink must lie on the letters' level of the depth map (within a pixel, for PIL's
# own rounding of positions). Then the fonts by name and by file, the mode's size, the PCX, the
# faults, and kaldrix itself, which loads no font library.
# $1: the kaldrix binary; kaldrix-pcx is built beside it.
set -uo pipefail
bin=$(realpath "$1")
converter="$(dirname "$bin")/kaldrix-pcx"
python=/usr/bin/python3
font=/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf
# shellcheck source=support/checks.sh
. "$(dirname "$0")/support/checks.sh"
require_tools "$converter" "$python" convert readelf
[ -f "$font" ] || { echo "missing: $font (fonts-dejavu-core)" >&2; exit 77; }
"$python" -c "from PIL import features; assert features.check('raqm')" 2>/dev/null ||
  { echo "PIL has no raqm layout: it could not shape right-to-left text" >&2; exit 77; }

# covered PICTURE TEXT EM: PIL's ink of TEXT at EM pixels, slid to where it matches best, lies on
# the picture's level-255 pixels.
covered() {
  "$python" - "$@" "$font" <<'EOF'
import sys
from PIL import Image, ImageFont, ImageDraw, ImageChops, ImageFilter
picture, text, em, font_file = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4]
depth = Image.open(picture).convert('L')
top = depth.point(lambda v: 255 if v == 255 else 0)
font = ImageFont.truetype(font_file, em, layout_engine=ImageFont.Layout.RAQM)
left, upper, right, lower = font.getbbox(text)
ink = Image.new('L', (right - left + 8, lower - upper + 8), 0)
ImageDraw.Draw(ink).text((4 - left, 4 - upper), text, font=font, fill=255)
ink = ink.point(lambda v: 255 if v >= 128 else 0)
box = top.getbbox()
if box is None:
    sys.exit(f'{picture}: no pixel at the letters\' level')
inked = [(x, y) for y in range(ink.height) for x in range(ink.width) if ink.getpixel((x, y))]
# Our letters, grown by a pixel: PIL rounds each glyph's position to a whole pixel and hints.
grown = top.filter(ImageFilter.MaxFilter(3))
inkbox = ink.getbbox()
best = (0, None)
for dy in range(-4, 5):
    for dx in range(-4, 5):
        ox = box[0] - inkbox[0] + dx
        oy = box[1] - inkbox[1] + dy
        hits = sum(1 for x, y in inked
                   if 0 <= x + ox < grown.width and 0 <= y + oy < grown.height
                   and grown.getpixel((x + ox, y + oy)))
        if hits > best[0]:
            best = (hits, (ox, oy))
share = best[0] / len(inked)
ours = sum(1 for v in top.getdata() if v)
print(f'{text!r} at {em} px: {share:.4f} of PIL\'s {len(inked)} ink pixels on ours ({ours})')
if share < 0.995:
    sys.exit(f'{picture}: only {share:.4f} of PIL\'s ink lies on the letters')
# PIL hints its glyphs and we do not: at small sizes its strokes are a little thinner.
if not 0.8 < ours / len(inked) < 1.25:
    sys.exit(f'{picture}: {ours} pixels at the letters\' level for {len(inked)} of ink')
EOF
}

# em_of REPORT: the size of the only line the converter's report names.
em_of() { sed -n 's/.* at \([0-9]*\) pixels to the em.*/\1/p' "$1"; }

# Words in three scripts, a line that only fits when made smaller (the whole of it is there,
# not cut), and lines of both directions, whose order PIL takes from FriBidi as well.
texts=("Kaldrix 3D" "$(printf '\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d')"
  "$(printf '\xd8\xb3\xd9\x84\xd8\xa7\xd9\x85 \xd8\xb9\xd9\x84\xd9\x8a\xd9\x83\xd9\x85')"
  "A LINE FAR TOO LONG TO FIT AT THE PICTURE'S HEIGHT"
  "$(printf '\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d 2024')"
  "$(printf 'Hello \xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d (world)')")
for i in "${!texts[@]}"; do
  text=${texts[$i]}
  "$converter" depth --font "$font" --size 640x200 --text "$text" "t$i.png" >"t$i.out" 2>&1 ||
    { fail "'$text': $(cat "t$i.out")"; continue; }
  em=$(em_of "t$i.out")
  [ -n "$em" ] || { fail "'$text': no size in '$(cat "t$i.out")'"; continue; }
  covered "t$i.png" "$text" "$em" || fail "'$text' is not covered"
done
# The long line was made smaller than the short one.
[ "$(em_of t3.out)" -lt "$(em_of t0.out)" ] || fail "the long line was not made smaller"

# Two lines, by newline and by two arguments: the same picture.
"$converter" depth --text 'HAPPY\nBIRTHDAY' two.png >/dev/null || fail "two lines in one argument"
"$converter" depth --text HAPPY --text BIRTHDAY twice.png >/dev/null || fail "two arguments"
cmp -s two.png twice.png || fail "lines by \\n and by arguments differ"
grep -q "2 lines" <("$converter" depth --text 'HAPPY\nBIRTHDAY' two.png) || fail "not 2 lines"

# Fonts by name: fontconfig's, and the one the report names.
"$converter" depth --font "DejaVu Serif:bold" --text Serif serif.png >serif.out ||
  fail "no font by name"
grep -q "DejaVuSerif-Bold.ttf" serif.out || fail "DejaVu Serif:bold: $(cat serif.out)"
"$converter" depth --text Sans sans.png >sans.out || fail "no default font"
grep -q "Bold" sans.out || fail "the default font is not bold: $(cat sans.out)"

# The mode's largest drawing by default (640x480: 340x280) and for --mode; a PCX of the same
# levels as the PNG.
size() { identify -format '%wx%h' "$1"; }
[ "$(size sans.png)" = 340x280 ] || fail "default size $(size sans.png)"
"$converter" depth --mode 800x600 --text Mode mode.png >/dev/null || fail "--mode 800x600"
[ "$(size mode.png)" = 500x400 ] || fail "800x600 size $(size mode.png)"
"$converter" depth --text Sans sans.pcx >/dev/null || fail "no PCX"
[ "$(convert sans.pcx -colorspace gray -depth 8 gray:- | sha256sum)" = \
  "$(convert sans.png -depth 8 gray:- | sha256sum)" ] || fail "the PCX's levels are not the PNG's"
# The letters rise over the bevel's pixels: levels between the background and the letters.
"$converter" depth --bevel 0 --text Sans flat.png >/dev/null || fail "--bevel 0"
levels() { convert "$1" -format %k info:; }
[ "$(levels flat.png)" -le 2 ] || fail "--bevel 0 has $(levels flat.png) levels"
[ "$(levels sans.png)" -ge 6 ] || fail "the default bevel has $(levels sans.png) levels"

# --invert turns the levels over as for any depth map.
"$converter" depth --invert --text Sans inverted.png >/dev/null || fail "--invert"
[ "$(convert inverted.png -negate -depth 8 gray:- | sha256sum)" = \
  "$(convert sans.png -depth 8 gray:- | sha256sum)" ] || fail "--invert is not the negative"

# Faults: one line on standard error, a non-zero status, no output.
fault() {
  local status=$1 message=$2
  shift 2
  "$converter" depth "$@" >fault.out 2>fault.err
  local got=$?
  [ "$got" = "$status" ] || fail "$*: status $got, not $status"
  grep -q -- "$message" fault.err || fail "$*: '$(cat fault.err)' has no '$message'"
  [ ! -e out.png ] || { fail "$*: out.png was written"; rm -f out.png; }
}
fault 1 "the text is empty" --text "" out.png
fault 1 "no font named 'No Such Face'" --font "No Such Face" --text Hi out.png
fault 1 "no font file 'missing.ttf'" --font missing.ttf --text Hi out.png
fault 1 "has no letter for U+65E5" --text "$(printf '\xe6\x97\xa5')" out.png
fault 1 "too long for 340x280" --text "$(printf 'W%.0s' {1..60})" out.png
fault 2 "one output file" --text Hi extra.png out.png
fault 2 "missing output file" --text Hi
fault 2 "option '--bevel' needs" --bevel 101 --text Hi out.png
fault 2 "--font and --bevel are for --text" --font "$font" in.stl out.png
fault 2 "are for models, not --text" --view top --text Hi out.png
fault 2 "are for models, not --text" --near 0.5 --text Hi out.png

# kaldrix itself needs none of the font libraries.
for program in "$bin" "$(dirname "$bin")/kaldrix-import.so"; do
  if readelf -d "$program" | grep -E "NEEDED.*(freetype|harfbuzz|fontconfig)"; then
    fail "$program links a font library"
  fi
done
readelf -d "$converter" | grep -q "NEEDED.*freetype" || fail "kaldrix-pcx has no FreeType"
[ "$failures" = 0 ]
