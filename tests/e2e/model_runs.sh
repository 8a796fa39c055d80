#!/usr/bin/env bash
# kaldrix draws a 3-D model straight from its file, as it draws a picture: in each of the six modes
# the capture made from the model equals byte for byte the capture made from the PCX that
# `kaldrix-pcx depth --mode` writes of it, and the depth revealed from the capture has the
# model's shape. Models of several formats from Debian's assimp-testmodels draw. A PCX run loads
# no model library. A hostile or degenerate model is refused with its name and why, and the
# converter then leaves no file.
# $1: the kaldrix binary; kaldrix-pcx is built beside it. Runs headless.
set -euo pipefail
kaldrix=$(realpath "$1")
converter="$(dirname "$kaldrix")/kaldrix-pcx"
python=/usr/bin/python3
for tool in "$converter" "$python" setsid cmp; do
  command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

run() {  # kaldrix headless with the given arguments; fails on a non-zero exit
  env -u DISPLAY -u WAYLAND_DISPLAY setsid --wait "$kaldrix" "$@" </dev/null >run.log 2>&1 || {
    echo "kaldrix $* failed:" >&2
    cat run.log >&2
    exit 1
  }
}

# A sphere in front of a wide box, as OBJ.
"$python" - <<'PY'
import math
lines, faces = [], []
def vertex(x, y, z):
    lines.append(f"v {x:.6f} {y:.6f} {z:.6f}")
    return len(lines)
n, m = 48, 24
grid = [[vertex(0.8 * math.sin(math.pi * j / m) * math.cos(2 * math.pi * i / n),
                0.8 * math.cos(math.pi * j / m),
                0.5 + 0.8 * math.sin(math.pi * j / m) * math.sin(2 * math.pi * i / n))
         for i in range(n)] for j in range(m + 1)]
for j in range(m):
    for i in range(n):
        a, b = grid[j][i], grid[j][(i + 1) % n]
        c, d = grid[j + 1][i], grid[j + 1][(i + 1) % n]
        if j != 0:
            faces.append(f"f {a} {b} {c}")
        if j != m - 1:
            faces.append(f"f {b} {d} {c}")
corners = [vertex(x, y, z) for z in (-1, -0.5) for y in (-1, 1) for x in (-2, 2)]
for a, b, c in [(0, 1, 2), (1, 3, 2), (4, 6, 5), (5, 6, 7), (0, 4, 1), (1, 4, 5), (2, 3, 6),
                (3, 7, 6), (0, 2, 4), (2, 6, 4), (1, 5, 3), (3, 5, 7)]:
    faces.append(f"f {corners[a]} {corners[b]} {corners[c]}")
open("scene.obj", "w").write("\n".join(lines + faces) + "\n")
PY

# At 320x200 kaldrix narrows its default border to 75 for a drawing of a quarter of the screen,
# and fits a drawing to the 95x50 that leaves; in the other modes the room is the converter's.
for mode in 320x200 640x400 640x480 800x600 1024x768 1280x1024; do
  rm -f A.PCX B.PCX D.PCX
  run scene.obj "M:$mode" --seed 22 P:A.PCX
  size=(--mode "$mode")
  [ "$mode" != 320x200 ] || size=(--size 95x50)
  "$converter" depth "${size[@]}" scene.obj D.PCX
  run D.PCX "M:$mode" --seed 22 P:B.PCX
  cmp -s A.PCX B.PCX || { echo "$mode: the model draws otherwise than its depth map" >&2; exit 1; }
done

# The depth the last capture hides: the sphere stands in front of the box, the box in front of
# the background.
"$converter" reveal A.PCX revealed.png >/dev/null
"$converter" depth --size 120x90 scene.obj small.png
"$python" - <<'PY'
from PIL import Image
small = Image.open("small.png")
assert small.mode == "L" and small.size == (120, 90), (small.mode, small.size)
sphere, box, background = small.getpixel((60, 45)), small.getpixel((10, 45)), small.getpixel((60, 5))
assert sphere == 255 and 0 < box < sphere and background == 0, (sphere, box, background)
revealed = Image.open("revealed.png").convert("LA")
W, H = revealed.size
# The middle of the drawing (the sphere) is nearer than its left end (the box).
middle = revealed.getpixel((W // 2, H // 2))[0]
side = revealed.getpixel((W // 2 - W // 5, H // 2))[0]
assert middle > side, (middle, side)
PY

# Real models in several formats, when Debian's test models are installed.
models=/usr/share/assimp/models
if [ -d "$models" ]; then
  for model in OBJ/spider.obj PLY/Wuson.ply OFF/Wuson.off Collada/duck.dae 3DS/fels.3ds \
    FBX/spider.fbx; do
    name=$(basename "$model")
    cp "$models/$model" "$name"
    run "$name" --seed 1 P:M.PCX
    "$converter" depth "$name" "$name.png"
    "$python" - "$name.png" <<'PY'
import sys
from PIL import Image
levels = list(Image.open(sys.argv[1]).getdata())
covered = sum(1 for v in levels if v)
assert covered > len(levels) // 20 and max(levels) == 255, (sys.argv[1], covered)
PY
  done
fi

# A run of PCX files maps no model library; a model's run does, through the import module.
libraries() {
  (LD_DEBUG=libs LD_DEBUG_OUTPUT="$work/ld" env -u DISPLAY -u WAYLAND_DISPLAY setsid --wait \
    "$kaldrix" "$@" </dev/null >/dev/null 2>&1) || true
  cat "$work"/ld.* | grep -o 'libassimp[^ ]*' | head -1 || true
  rm -f "$work"/ld.*
}
[ -z "$(libraries D.PCX P:C.PCX)" ] || { echo "a PCX run loads Assimp" >&2; exit 1; }
[ -n "$(libraries scene.obj P:C.PCX)" ] || { echo "a model run does not load Assimp" >&2; exit 1; }

# Refusals: the model's name and why, and no output.
printf 'solid nothing\nendsolid nothing\n' >empty.stl
printf 'v 0 0 0\nv 1 0 0\nv 2 0 0\nf 1 2 3\n' >flat.obj
printf 'v 0 0 0\nv 1 0 0\nl 1 2\n' >lines.obj
printf 'glTF\002\000\000\000garbage' >bad.glb
refused() {  # file, a pattern of the reason
  local file=$1 why=$2
  if env -u DISPLAY setsid --wait "$kaldrix" "$file" </dev/null >why.log 2>&1; then
    echo "kaldrix drew $file" >&2
    exit 1
  fi
  grep -qi "${file^^}: .*\($why\)" why.log || { echo "kaldrix $file:" >&2; cat why.log >&2; exit 1; }
  if "$converter" depth "$file" out.png 2>why.log; then echo "converted $file" >&2; exit 1; fi
  grep -q "^kaldrix-pcx: $file: .*\($why\)" why.log || { cat why.log >&2; exit 1; }
  [ ! -e out.png ] || { echo "$file left out.png" >&2; exit 1; }
}
refused empty.stl "no triangles\|not a model"
refused flat.obj "degenerate"
refused lines.obj "only points or lines"
refused bad.glb "not a model that can be read"
# kaldrix reads a model from its own bytes: a glTF whose buffer is another file is refused there
# though the file is there. kaldrix-pcx depth reads a buffer beside the model, and refuses one
# named outside its folder. An OBJ's material library outside it is not read, and not missed.
printf '{"asset":{"version":"2.0"},"buffers":[{"byteLength":36,"uri":"tri.bin"}],"bufferViews":[{"buffer":0,"byteLength":36}],"accessors":[{"bufferView":0,"componentType":5126,"count":3,"type":"VEC3","min":[0,0,0],"max":[1,1,0]}],"meshes":[{"primitives":[{"attributes":{"POSITION":0}}]}],"nodes":[{"mesh":0}],"scenes":[{"nodes":[0]}],"scene":0}' >outside.gltf
"$python" -c 'import struct; open("tri.bin", "wb").write(struct.pack("<9f", 0, 0, 0, 1, 0, 0, 0, 1, 0))'
if env -u DISPLAY setsid --wait "$kaldrix" outside.gltf </dev/null >why.log 2>&1; then
  echo "kaldrix drew outside.gltf" >&2
  exit 1
fi
grep -q "^OUTSIDE.GLTF: its file 'tri.bin' is not read" why.log || { cat why.log >&2; exit 1; }
"$converter" depth outside.gltf beside.png
mkdir -p up
sed 's|"tri.bin"|"../tri.bin"|' outside.gltf >up/above.gltf
if "$converter" depth up/above.gltf out.png 2>why.log; then echo "converted above.gltf" >&2; exit 1; fi
grep -qx "kaldrix-pcx: up/above.gltf: its file '../tri.bin' is not read: it names a folder above the model's" \
  why.log || { cat why.log >&2; exit 1; }
[ ! -e out.png ] || { echo "above.gltf left out.png" >&2; exit 1; }
{ echo "mtllib /etc/passwd"; cat scene.obj; } >materials.obj
"$converter" depth materials.obj materials.png
[ -z "$(find . -name '.*.tmp')" ] || { echo "a temporary file was left" >&2; exit 1; }
echo "models: six modes, real models, loading, refusals"
