#!/usr/bin/env bash
# kaldrix-pcx stereogram as a print: the size in inches or centimetres at the dpi, the depth map
# enlarged to fill it, the default period of 1.25 in, oversampled 4 times into a 24-bit PNG whose
# grey depth still reveals the shape; a run interrupted leaves no file, and a run of more than a
# second shows its progress on a terminal.
# $1: the kaldrix binary; kaldrix-pcx is built beside it.
set -u
kaldrix=$(realpath "$1")
converter="$(dirname "$kaldrix")/kaldrix-pcx"
python=/usr/bin/python3
# shellcheck source=support/checks.sh
. "$(dirname "$0")/support/checks.sh"
require_tools "$converter" "$python" script timeout

"$python" - <<'PY'
from PIL import Image, ImageDraw
depth = Image.new("L", (300, 200), 128)
ImageDraw.Draw(depth).ellipse((60, 30, 240, 170), fill=230)
depth.save("dome.png")
PY

size_of() {
  "$python" -c "from PIL import Image; a = Image.open('$1'); print(a.mode, *a.size)"
}

# 8x10 in at 100 dpi: 800 x 1000 pixels; the period 125, the border 3 x 125 across; the dome
# (3:2) enlarged to the 425 columns left, 283 rows.
"$converter" stereogram --print 8x10in --dpi 100 --seed 2 dome.png print.png ||
  fail "print: exit $?"
[ "$(size_of print.png)" = "RGB 800 533" ] || fail "print: $(size_of print.png), not RGB 800 533"
# Drawn on one processor, the same bytes as on all of them (the resampling and the averaging go
# in bands of rows, one a thread).
if command -v taskset >/dev/null; then
  taskset -c 0 "$converter" stereogram --print 8x10in --dpi 100 --seed 2 dome.png print-one.png ||
    fail "print on one processor: exit $?"
  cmp -s print.png print-one.png || fail "one processor and all drew two pictures"
fi
# The same in centimetres.
"$converter" stereogram --print 20.32x25.4cm --dpi 100 --seed 2 dome.png print-cm.png ||
  fail "print in cm: exit $?"
cmp -s print.png print-cm.png || fail "8x10in and 20.32x25.4cm drew two pictures"
# Oversampled noise is the program's noise a pixel at a time, widened: the pattern strip at N = 4
# is the strip at N = 1, black and white, not averaged into greys.
"$converter" stereogram --size 640x480 --bw --seed 4 dome.png bw1.png || fail "bw N=1: exit $?"
"$converter" stereogram --size 640x480 --bw --seed 4 --oversample 4 dome.png bw4.png ||
  fail "bw N=4: exit $?"
"$python" - bw1.png bw4.png <<'PY' || fail "the noise strip at N = 4 is not the strip at N = 1"
import sys
from PIL import Image
a, b = Image.open(sys.argv[1]).convert("RGB"), Image.open(sys.argv[2]).convert("RGB")
strip = [(x, y) for y in range(a.size[1]) for x in range(100)]
same = all((a.getpixel(p)[0] > 128) == (b.getpixel(p)[0] > 128) for p in strip)
crisp = set(b.getpixel(p) for p in strip) == {(0, 0, 0), (255, 255, 255)}
sys.exit(0 if same and crisp and a.size == b.size else 1)
PY
# The width may carry its own unit; standard output takes the picture.
"$converter" stereogram --print 8inx10in --dpi 100 --seed 2 dome.png - >stdout.png ||
  fail "print to standard output: exit $?"
cmp -s print.png stdout.png || fail "8inx10in to standard output is not the 8x10in print"
"$converter" stereogram --size 640x480 --seed 2 dome.png - >screen.png || fail "--size to -: $?"
[ "$(size_of screen.png)" = "P 600 400" ] || fail "--size to -: $(size_of screen.png)"
# Oversampling 1 gives the palette picture at the same size.
"$converter" stereogram --print 8x10in --dpi 100 --oversample 1 --seed 2 dome.png flat.png ||
  fail "print N=1: exit $?"
[ "$(size_of flat.png)" = "P 800 533" ] || fail "print N=1: $(size_of flat.png), not P 800 533"
# The marks scale with the period: beside 1.25 in at 100 dpi, 6 x 6 pixels (the program's are
# 5 x 5 beside 100 pixels) 125 pixels apart, on rows the image was moved up for.
"$converter" stereogram --print 8x10in --dpi 100 --marks --seed 2 dome.png marks.png ||
  fail "marks: exit $?"
"$python" - marks.png <<'PY' || fail "the marks are not 6 rows high, 125 pixels apart"
import sys
from PIL import Image
a = Image.open(sys.argv[1])
w, h = a.size
white = (255, 255, 255)
def runs(y):
    found, start = [], None
    for x in range(w + 1):
        on = x < w and a.getpixel((x, y)) == white
        if on and start is None:
            start = x
        if not on and start is not None:
            found.append((start, x - start))
            start = None
    return found
marks = runs(2)
rows = sum(1 for y in range(20) if runs(y) == marks)
ok = len(marks) == 2 and marks[1][0] - marks[0][0] == 125 and all(5 <= n <= 7 for _, n in marks)
sys.exit(0 if ok and rows == 6 else 1)
PY
# The period given in centimetres.
"$converter" stereogram --print 8x10in --dpi 100 --period 2.54cm --seed 2 dome.png period.png ||
  fail "period in cm: exit $?"

# Revealed, both show the dome nearer than its plain, in the middle.
for picture in print.png flat.png; do
  "$converter" reveal "$picture" revealed.png >/dev/null || fail "reveal $picture: exit $?"
  "$python" - revealed.png <<'PY' || fail "$picture: the dome is not revealed"
import sys
from PIL import Image
a = Image.open(sys.argv[1])
grey = a.getchannel(0)
w, h = a.size
centre = grey.getpixel((w // 2, h // 2))
plain = grey.getpixel((w // 2, 10))
sys.exit(0 if centre > plain else 1)
PY
done

# Interrupted while drawing: no file under the name, no temporary file beside it.
timeout -s INT 0.5 "$converter" stereogram --print 40x40in --dpi 300 --oversample 1 dome.png \
  interrupted.png
[ ! -e interrupted.png ] || fail "an interrupted run left its file"
leftovers=$(find . -name '*interrupted*' | wc -l)
[ "$leftovers" -eq 0 ] || fail "an interrupted run left $leftovers files"

# On a terminal, a run of more than a second tells its progress on standard error, the drawing's
# share or the writing, whichever it is in after the second (script's output goes through a pipe:
# into a file it may write nothing); the line is cleared at the end.
script -qec "'$converter' stereogram --print 54x54in --dpi 300 --oversample 1 dome.png big.png" \
  /dev/null | cat >typescript.txt
grep -Eq "kaldrix-pcx: (drawing [0-9]+%|writing)" typescript.txt ||
  fail "no progress line on the terminal"
[ "$(tail -c 4 typescript.txt | od -An -c | tr -d ' ')" = '\r033[K' ] ||
  fail "the progress line was not cleared at the end"
"$converter" stereogram --print 40x40in --dpi 300 --oversample 1 dome.png big.png 2>err.txt ||
  fail "big print: exit $?"
[ ! -s err.txt ] || fail "without a terminal the run said: $(head -c 200 err.txt)"

[ "$failures" -eq 0 ] || exit 1
echo "stereogram print: all passed"
