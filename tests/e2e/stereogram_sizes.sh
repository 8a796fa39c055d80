#!/usr/bin/env bash
# kaldrix-pcx stereogram draws what kaldrix draws: at each of the program's six mode sizes, with
# the same options and seed, its output is kaldrix's capture, byte for byte as PCX and pixel for
# pixel as PNG, for noise, black-and-white noise, a texture (PCX or imported), marks, no border
# and an imported depth map. Sizes, oversampling and periods it cannot draw are refused with a
# message, exit status 2 and no file.
# $1: the kaldrix binary; kaldrix-pcx is built beside it.
set -u
kaldrix=$(realpath "$1")
converter="$(dirname "$kaldrix")/kaldrix-pcx"
python=/usr/bin/python3
# shellcheck source=support/checks.sh
. "$(dirname "$0")/support/checks.sh"
require_tools "$converter" "$python" setsid cmp

"$python" - <<'PY'
import random
from PIL import Image, ImageDraw
random.seed(3)
depth = Image.new("L", (900, 700), 40)
ImageDraw.Draw(depth).ellipse((150, 100, 750, 600), fill=220)
ImageDraw.Draw(depth).rectangle((380, 300, 520, 400), fill=128)
depth.save("shape.png")
depth.convert("P").save("shape.pcx")
small = depth.resize((150, 110))
small.convert("P").save("small.pcx")
texture = Image.new("P", (70, 50))
texture.putpalette([random.randrange(256) for _ in range(768)])
texture.putdata([random.randrange(256) for _ in range(70 * 50)])
texture.save("tile.pcx")
texture.convert("RGB").save("tile.png")
PY

# capture NAME ARGS...: one kaldrix run without a terminal, its capture saved as NAME.
capture() {
  local name=$1
  shift
  rm -f OUT.PCX
  DISPLAY= WAYLAND_DISPLAY= setsid -w "$kaldrix" "$@" P:out </dev/null >/dev/null 2>&1 ||
    fail "kaldrix $* ended with $?"
  mv OUT.PCX "$name" 2>/dev/null || fail "kaldrix $* saved nothing"
}

same_pixels() {
  "$python" - "$1" "$2" <<'PY'
import sys
from PIL import Image
a, b = (Image.open(name) for name in sys.argv[1:3])
same = a.size == b.size and a.tobytes() == b.tobytes() and a.getpalette() == b.getpalette()
sys.exit(0 if same else 1)
PY
}

# One line a case: the program's options, then the verb's.
cases=(
  "--seed 11|--seed 11"
  "--seed 12 B|--seed 12 --bw"
  "--seed 13 W:80 D:200 F:8|--seed 13 --period 80 --zero 200 --factor 8"
  "T:tile.pcx|--texture tile.pcx"
  "T:tile.pcx R I|--texture tile.pcx --marks --invert"
  "T:tile.png W:90|--texture tile.png --period 90"
  "--seed 14 N R W:120|--seed 14 --no-border --marks --period 120"
)
for mode in 320x200 640x400 640x480 800x600 1024x768 1280x1024; do
  for drawing in shape.png small.pcx; do
    for entry in "${cases[@]}"; do
      program=${entry%%|*}
      verb=${entry#*|}
      # shellcheck disable=SC2086
      capture k.pcx "$drawing" M:$mode $program
      # shellcheck disable=SC2086
      "$converter" stereogram --size "$mode" $verb "$drawing" v.pcx ||
        fail "$mode $drawing $verb: exit $?"
      cmp -s k.pcx v.pcx || fail "$mode $drawing $verb: the PCX is not kaldrix's capture"
      # shellcheck disable=SC2086
      "$converter" stereogram --size "$mode" $verb "$drawing" v.png ||
        fail "$mode $drawing $verb: exit $? for PNG"
      same_pixels k.pcx v.png || fail "$mode $drawing $verb: the PNG is not kaldrix's capture"
    done
  done
done

# refused ARGS... : exit status 2, a message naming the fault, no output file.
refused() {
  local words=$1
  shift
  "$converter" stereogram "$@" small.pcx refused.png 2>err.txt
  local status=$?
  [ "$status" -eq 2 ] || fail "$*: exit $status, not 2"
  grep -q "$words" err.txt || fail "$*: the message '$(head -1 err.txt)' does not say '$words'"
  [ ! -e refused.png ] || fail "$*: an output was left"
  rm -f refused.png
}
refused "16384 pixels a side" --size 16385x100
refused "16384 pixels a side" --print 60x10in --dpi 300
refused "512 MiB" --size 16384x16384 --oversample 3
refused "65535 columns" --size 16384x100 --oversample 4
refused "from 1 to 16" --size 640x480 --oversample 0
refused "from 1 to 16" --size 640x480 --oversample 17
refused "wider than the picture" --size 640x480 --period 640
refused "wider than the picture" --print 2x2in --dpi 100 --period 3in
refused "no room" --size 640x480 --period 300 --oversample 2
refused "from 1 to 100000" --print 8x10in --dpi 0
refused "needs --dpi" --size 640x480 --period 1in

[ "$failures" -eq 0 ] || exit 1
echo "stereogram sizes: all passed"
