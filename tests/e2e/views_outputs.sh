#!/usr/bin/env bash
# The pictures that help to see a depth, as files read by PIL: of a depth map of three bands
# (far, middle, near, each with a ripple of a few levels to match by), the anaglyph's red and
# cyan and the side-by-side halves differ by each band's disparity, measured by matching; the
# rocking GIF has its six frames, loops without end and starts with the left eye's view; the
# relief of a pyramid is brighter on the faces to the upper left. Then reveal writes them beside
# its depth, and the command line's mistakes are refused, leaving no file behind.
# $1: the kaldrix binary; kaldrix-pcx is built beside it.
set -u
kaldrix=$(realpath "$1")
converter="$(dirname "$kaldrix")/kaldrix-pcx"
python=/usr/bin/python3
# shellcheck source=support/checks.sh
. "$(dirname "$0")/support/checks.sh"
require_tools "$converter" "$python"
"$python" -c 'import PIL' 2>/dev/null || { echo "SKIP: no PIL"; exit 77; }

"$python" - <<'PY'
import math
from PIL import Image
w, h = 600, 120
bands = [(0, 200, 20), (200, 400, 128), (400, 600, 235)]
def level(x, y):
    ripple = round(4 * math.sin(x * 0.9 + y * 0.2) * math.sin(y * 0.7 - x * 0.1))
    return next(l for b, e, l in bands if b <= x < e) + ripple
image = Image.new("L", (w, h))
image.putdata([level(x, y) for y in range(h) for x in range(w)])
image.save("bands.png")
pyramid = Image.new("L", (200, 200))
pyramid.putdata([255 - 3 * max(abs(x - 100), abs(y - 100)) if max(abs(x - 100), abs(y - 100)) < 80
                 else 15 for y in range(200) for x in range(200)])
pyramid.save("pyramid.png")
PY

"$converter" view bands.png --anaglyph a.png --sbs s.png --wiggle w.gif --shaded sh.png \
  >out.txt 2>err.txt
status=$?
[ "$status" = 0 ] && [ ! -s out.txt ] && [ ! -s err.txt ] ||
  fail "view of the bands: exit $status, said $(cat out.txt err.txt)"
"$converter" view pyramid.png --shaded pyramid-shaded.png || fail "view of the pyramid"

"$python" - <<'PY' || fail "the pictures, as PIL reads them"
import sys
from PIL import Image, ImageSequence
w, h, disparity = 600, 120, 20  # a thirtieth of the width
lowest, highest = 16, 239
bands = [(0, 200, 20), (200, 400, 128), (400, 600, 235)]
failed = []

def check(ok, what):
    print(("ok   " if ok else "FAIL ") + what)
    if not ok:
        failed.append(what)

def shift(first, second, begin, end):
    """The s at which second(x + s) matches first(x) best over columns begin..end."""
    def error(s):
        return sum(abs(second[y][x + s] - first[y][x]) for y in range(h) for x in range(begin, end))
    return min(range(-disparity, disparity + 1), key=error)

def rows(image, band=None, left=0, width=w):
    data = list(image.getdata(band) if band is not None else image.getdata())
    full = image.size[0]
    return [data[y * full + left:y * full + left + width] for y in range(h)]

def bands_match(first, second, what):
    for begin, end, level in bands:
        expected = disparity * ((level - lowest) / (highest - lowest) - 0.5)
        measured = shift(first, second, begin + 2 * disparity, end - 2 * disparity)
        check(abs(measured - expected) <= 1,
              f"{what}, band at {level}: {measured} pixels apart, {expected:.2f} expected")

a = Image.open("a.png")
check(a.mode == "RGB" and a.size == (w, h), f"the anaglyph is RGB {w}x{h}: {a.mode} {a.size}")
red, green, blue = rows(a, 0), rows(a, 1), rows(a, 2)
check(green == blue, "its green and blue are one view, the right eye's")
bands_match(green, red, "red (left eye) against cyan (right eye)")

s = Image.open("s.png")
check(s.mode == "L" and s.size == (2 * w + 8, h), f"side by side is grey {2 * w + 8}x{h}: {s.mode} {s.size}")
gap = rows(s, None, w, 8)
check(all(v == 0 for row in gap for v in row), "8 black columns between the halves")
bands_match(rows(s, None, 0, w), rows(s, None, w + 8, w), "the right half (left eye) against the left")
check(rows(s, None, w + 8, w) == red, "the right half is the anaglyph's red view")

g = Image.open("w.gif")
frames = [frame.convert("L") for frame in ImageSequence.Iterator(g)]
durations = []
for frame in ImageSequence.Iterator(Image.open("w.gif")):
    durations.append(frame.info.get("duration"))
check(len(frames) == 6, f"the GIF has 6 frames: {len(frames)}")
check(g.info.get("loop") == 0, f"it loops without end: loop {g.info.get('loop')}")
check(durations == [120] * 6, f"each frame is shown 120 ms: {durations}")
check(rows(frames[0]) == red, "its first frame is the left eye's view")
check(rows(frames[3]) == green, "its fourth frame is the right eye's view")

p = Image.open("pyramid-shaded.png")
grey = lambda x, y: p.getpixel((x, y))
check(p.mode == "L" and p.size == (200, 200), f"the relief is grey 200x200: {p.mode} {p.size}")
check(grey(60, 100) > grey(140, 100) + 40 and grey(100, 60) > grey(100, 140) + 40,
      f"faces to the upper left brighter: left {grey(60, 100)}, right {grey(140, 100)}, "
      f"top {grey(100, 60)}, bottom {grey(100, 140)}")
sys.exit(1 if failed else 0)
PY

# Beside a reveal: the views of the depth found, of its size.
"$converter" stereogram bands.png st.png 2>/dev/null || fail "the stereogram of the bands"
"$converter" reveal st.png depth.png --anaglyph ra.png --sbs rs.png --wiggle rw.gif \
  --shaded rsh.png 2>err.txt || fail "reveal with views: $(cat err.txt)"
"$python" - <<'PY' || fail "the reveal's views"
from PIL import Image
d = Image.open("depth.png")
sizes = {name: Image.open(name).size for name in ("ra.png", "rsh.png", "rw.gif")}
ok = all(size == d.size for size in sizes.values()) and \
    Image.open("rs.png").size == (2 * d.size[0] + 8, d.size[1]) and Image.open("ra.png").mode == "RGB"
print("the reveal's views:", d.size, sizes, Image.open("rs.png").size)
raise SystemExit(0 if ok else 1)
PY

# A view to standard output is the picture itself.
"$converter" view bands.png --anaglyph - >stdout.png 2>err.txt &&
  cmp -s stdout.png a.png || fail "the anaglyph on standard output differs from its file"

# The command line's mistakes: exit 2 with the reason, nothing written.
expect_refusal() {  # status, message, words...
  local status=$1 message=$2
  shift 2
  rm -rf out && mkdir out
  "$converter" "$@" >/dev/null 2>err.txt
  local got=$?
  [ "$got" = "$status" ] || fail "$*: exit $got, not $status"
  grep -qF -- "$message" err.txt || fail "$*: said '$(head -1 err.txt)', not '$message'"
  [ -z "$(ls -A out)" ] || fail "$*: left $(ls -A out)"
}
expect_refusal 2 "no picture asked for" view bands.png
expect_refusal 2 "missing depth map" view --anaglyph out/a.png
expect_refusal 2 "view takes one depth map, not 2 files" view bands.png out/a.png --sbs out/s.png
expect_refusal 2 "'out/x.png' is named for two outputs" view bands.png --anaglyph out/x.png \
  --sbs out/x.png
expect_refusal 2 "only one output can be standard output" view bands.png --anaglyph - --sbs -
expect_refusal 2 "'out/d.png' is named for two outputs" reveal st.png out/d.png --anaglyph out/d.png
expect_refusal 2 "option '--wiggle' needs a file name" view bands.png --wiggle=
expect_refusal 2 "unknown option '--anaglyph' for depth" depth bands.png out/d.pcx --anaglyph out/a.png
expect_refusal 1 "kaldrix-pcx: cannot" view missing.png --anaglyph out/a.png
# An output that cannot be written fails the run, and leaves no part of any file behind it.
"$converter" view bands.png --wiggle out/no/w.gif 2>err.txt
[ $? = 1 ] || fail "an output in a missing directory does not fail the run"
[ -z "$(ls -A out)" ] || fail "a failed output left $(ls -A out)"

"$converter" --help | grep -qF "the RIGHT eye's" || fail "--help does not say the side-by-side order"
[ "$failures" = 0 ] || { echo "$failures failures"; exit 1; }
echo "all checks passed"
