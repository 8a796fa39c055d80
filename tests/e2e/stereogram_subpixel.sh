#!/usr/bin/env bash
# Oversampled 4 times, the separations of the picture written (after averaging) move in quarter
# pixels: along a ramp of the depth map rising one grey every 25 columns, drawn with 16 levels
# over 4 pixels, the separation found at sub-pixel precision (each row linearly interpolated,
# shifts tried in quarter pixels) falls by 0 or a quarter pixel from one sample to the next and
# takes 16 values or more; at one column a pixel, 4 levels of a whole pixel each.
# $1: the kaldrix binary; kaldrix-pcx is built beside it.
set -u
kaldrix=$(realpath "$1")
converter="$(dirname "$kaldrix")/kaldrix-pcx"
python=/usr/bin/python3
# shellcheck source=support/checks.sh
. "$(dirname "$0")/support/checks.sh"
require_tools "$converter" "$python"

"$python" - <<'PY'
from PIL import Image
ramp = Image.new("L", (400, 60))
ramp.putdata([128 + x // 25 for y in range(60) for x in range(400)])
ramp.save("ramp.png")
PY
for n in 1 4; do
  "$converter" stereogram --size 700x60 --no-border --period 100 --factor 4 --zero 128 --bw \
    --seed 3 --oversample $n ramp.png ramp$n.png || fail "N=$n: exit $?"
done

"$python" - ramp1.png ramp4.png <<'PY' || fail "the separations do not step as they should"
import sys
from PIL import Image

PERIOD = 100

def separations(name):
    img = Image.open(name).convert("L")
    w, h = img.size
    px = img.load()
    found = []
    for x in range(PERIOD + 8, w - 8, 5):
        best = None
        for q in range(4 * (PERIOD - 20), 4 * (PERIOD + 2) + 1):
            s = q / 4
            cost = 0
            for y in range(0, h, 3):
                for k in range(-3, 4):
                    t = x + k - s
                    i = int(t)
                    f = t - i
                    cost += (px[x + k, y] - (px[i, y] * (1 - f) + px[i + 1, y] * f)) ** 2
            if best is None or cost < best[0]:
                best = (cost, s)
        found.append(best[1])
    return found

ok = True
whole = separations(sys.argv[1])
held = sorted({a for a, b in zip(whole, whole[1:]) if a == b})
print("N=1 levels held:", held)
if held != [97.0, 98.0, 99.0, 100.0]:
    ok = False
quarter = separations(sys.argv[2])
steps = sorted({round(b - a, 2) for a, b in zip(quarter, quarter[1:])})
print("N=4 separations:", len(set(quarter)), "values, steps", steps)
if not set(steps) <= {0.0, -0.25} or len(set(quarter)) < 16:
    ok = False
sys.exit(0 if ok else 1)
PY

[ "$failures" -eq 0 ] || exit 1
echo "stereogram sub-pixel: all passed"
