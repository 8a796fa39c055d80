#!/usr/bin/env bash
# A newcomer's first stereogram: a depth map painted as an ordinary PNG, made into a depth PCX
# that fits the mode, rendered by kaldrix without a display, and the capture shared as a PNG.
# $1: the kaldrix binary; kaldrix-pcx is built beside it.
set -euo pipefail
kaldrix=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
converter="$(dirname "$kaldrix")/kaldrix-pcx"
python=/usr/bin/python3
for tool in "$kaldrix" "$converter" "$python" setsid; do
  command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# The painting: a light disc and a lighter square on a mid-grey ground, larger than the screen.
"$python" -c "
from PIL import Image, ImageDraw
im = Image.new('L', (800, 600), 128)
draw = ImageDraw.Draw(im)
draw.ellipse((150, 150, 450, 450), fill=200)
draw.rectangle((500, 200, 700, 400), fill=250)
im.save('painting.png')"

"$converter" depth --fit 640x480 painting.png depth.pcx

# Headless: no display, no terminal, no keys; P: saves the capture without waiting for one.
env -u DISPLAY -u WAYLAND_DISPLAY setsid "$kaldrix" depth.pcx P:out.pcx M:640x480 \
  < /dev/null > kaldrix.log 2>&1 || { echo "kaldrix failed:"; cat kaldrix.log; exit 1; }
[ -f OUT.PCX ] || { echo "kaldrix saved no OUT.PCX:"; ls -la; cat kaldrix.log; exit 1; }

"$converter" png OUT.PCX out.png

"$python" - <<'EOF'
from PIL import Image
import sys
depth = Image.open("depth.pcx")
capture = Image.open("OUT.PCX")
shared = Image.open("out.png")
# 800x600 fitted to 640x480 with the default 100-pixel border: 340 wide (3 x 100 + 340 = 640),
# 255 high; the capture adds the border around it: 640 x 455.
problems = []
if depth.size != (340, 255):
    problems.append("depth map is %dx%d, expected 340x255" % depth.size)
if shared.size != capture.size or capture.size != (640, 455):
    problems.append("out.png is %s, the capture %s, expected (640, 455)" % (shared.size, capture.size))
if list(shared.getdata()) != list(capture.getdata()):
    problems.append("out.png does not hold the capture's pixels")
if shared.getpalette()[:768] != capture.getpalette()[:768]:
    problems.append("out.png does not hold the capture's palette")
# A stereogram indeed: the flat top border repeats the pattern strip every 100 pixels.
px = shared.load()
if any(px[x, y] != px[x - 100, y] for y in range(0, 100, 7) for x in range(100, 640)):
    problems.append("the top border does not repeat with the 100-pixel period")
for problem in problems:
    print("FAILED: " + problem)
sys.exit(1 if problems else 0)
EOF
echo "newcomer path: ok"
