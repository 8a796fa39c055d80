#!/usr/bin/env bash
# The bundled examples: tools/make_examples.py makes them again byte for byte; other tools read
# them without complaint; a depth map survives `png` and `depth` unchanged, so the script and
# kaldrix-pcx write the same PCX; its background lies in the border's plane and its shapes come
# forward; and kaldrix renders each one with its defaults, without narrowing the border.
# $1: the kaldrix binary; kaldrix-pcx is built beside it.
set -euo pipefail
kaldrix=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
converter="$(dirname "$kaldrix")/kaldrix-pcx"
source_dir=${KALDRIX_SOURCE_DIR:-$(cd "$(dirname "$0")/../.." && pwd)}
examples="$source_dir/examples"
python=/usr/bin/python3
for tool in "$kaldrix" "$converter" "$python" identify pcxtoppm setsid; do
  command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

"$python" "$source_dir/tools/make_examples.py" --check --directory "$examples"

depth_maps="SHAPES SPHERE TEXT TORUS"
textures="FINE GRADIENT"
for name in $depth_maps $textures; do
  identify "$examples/$name.PCX" > /dev/null 2> identify.err
  pcxtoppm "$examples/$name.PCX" > /dev/null 2> pcxtoppm.err
  [ ! -s identify.err ] && [ ! -s pcxtoppm.err ] || {
    echo "$name.PCX: a reader complains:"; cat identify.err pcxtoppm.err; exit 1; }
done
for name in $depth_maps; do
  "$converter" png "$examples/$name.PCX" "$name.png"
  "$converter" depth "$name.png" "$name.PCX"
  cmp "$examples/$name.PCX" "$name.PCX" || { echo "$name.PCX changes through png and depth"; exit 1; }
done

"$python" - "$examples" $depth_maps <<'EOF_PY'
from PIL import Image
import os
import sys
examples, names = sys.argv[1], sys.argv[2:]
problems = []
for name in names:
    im = Image.open(os.path.join(examples, name + ".PCX"))
    levels = list(im.getdata())
    w, h = im.size
    # Small, and shown in 640x480 with the default 100-pixel border: at most 340x280.
    if not (300 <= w <= 340 and 200 <= h <= 280):
        problems.append("%s is %dx%d" % (name, w, h))
    if levels[0] != 128 or min(levels) < 128 or max(levels) <= 128:
        problems.append("%s: background %d, levels %d to %d" % (name, levels[0], min(levels), max(levels)))
for name, least in [("FINE", 200), ("GRADIENT", 100)]:
    im = Image.open(os.path.join(examples, name + ".PCX"))
    used = len(set(im.getdata()))
    if im.mode != "P" or im.size[0] != 100 or used < least:
        problems.append("%s: %s %s with %d colours" % (name, im.mode, im.size, used))
for problem in problems:
    print("FAILED: " + problem)
sys.exit(1 if problems else 0)
EOF_PY

# Rendered with the defaults, a texture or noise: the capture is the drawing with the whole
# 100-pixel border around it.
render() {  # depth map, capture name, further options...
  local drawing=$1 capture=$2
  shift 2
  env -u DISPLAY -u WAYLAND_DISPLAY setsid "$kaldrix" "$examples/$drawing.PCX" "P:$capture" "$@" \
    < /dev/null > kaldrix.log 2>&1 || { echo "kaldrix $drawing failed:"; cat kaldrix.log; exit 1; }
  local expected got
  expected=$(identify -format '%[fx:w+300]x%[fx:h+200]' "$examples/$drawing.PCX")
  got=$(identify -format '%wx%h' "$capture")
  [ "$got" = "$expected" ] || { echo "$drawing rendered as $got, expected $expected"; exit 1; }
}
render SHAPES S.PCX "T:$examples/FINE.PCX"
render SPHERE P.PCX "T:$examples/GRADIENT.PCX"
render TEXT T.PCX
render TORUS O.PCX B
echo "examples: ok"
