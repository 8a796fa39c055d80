#!/usr/bin/env bash
# The noise of a seeded run is the same from run to run: the same seed and the same pictures
# give the same capture, byte for byte, whether the seed stands before the drawing or after the
# options, and for an imported picture as for a PCX.
set -u
kaldrix=$(realpath "$1")
python=/usr/bin/python3
# shellcheck source=support/checks.sh
. "$(dirname "$0")/support/checks.sh"
require_tools "$python"

"$python" - <<'PY'
from PIL import Image, ImageDraw
picture = Image.new("L", (400, 300), 60)
ImageDraw.Draw(picture).ellipse((100, 60, 300, 240), fill=200)
picture.save("shape.png")
picture.convert("P").save("shape.pcx")
PY

# capture NAME ARGS...: one run without a terminal, its capture saved as NAME.
capture() {
  local name=$1
  shift
  DISPLAY= WAYLAND_DISPLAY= setsid -w "$kaldrix" "$@" </dev/null >/dev/null 2>&1 ||
    fail "run $* ended with $?"
  mv OUT.PCX "$name" 2>/dev/null || fail "run $* saved nothing"
}

for drawing in shape.png shape.pcx; do
  for noise in "" B; do
    capture a.pcx --seed 12345 "$drawing" P:out W:60 $noise
    capture b.pcx "$drawing" P:out W:60 $noise --seed 12345
    capture c.pcx "$drawing" P:out W:60 $noise --seed 12346
    capture d.pcx "$drawing" P:out W:60 $noise
    cmp -s a.pcx b.pcx || fail "$drawing $noise: the same seed gave two captures"
    cmp -s a.pcx c.pcx && fail "$drawing $noise: two seeds gave one capture"
    cmp -s a.pcx d.pcx && fail "$drawing $noise: the clock gave the seeded capture"
  done
done

[ "$failures" -eq 0 ] || exit 1
echo "seeded noise: all passed"
