#!/usr/bin/env bash
# A texture of one pixel, named in another case than the program's upper-case name, in a
# directory of 5000 entries, with the widest border on a 1024x768 screen: the texture is opened
# again for each of its tiles, and each opening looked for the name through the whole directory
# (five minutes for this run). The run ends, under a time limit of two minutes that only guards
# against a hang (it takes a few seconds), with the same capture as when the file has the
# program's name exactly.
set -uo pipefail
bin=$(realpath "$1")
# shellcheck source=support/checks.sh
. "$(dirname "$0")/support/checks.sh"

/usr/bin/python3 - <<'PY'
import struct
from PIL import Image
Image.new("P", (300, 200), 8).save("pic.pcx")
header = bytearray(128)
header[0:4] = bytes([10, 5, 1, 8])
header[65] = 1
struct.pack_into("<H", header, 66, 2)
open("tex.pcx", "wb").write(bytes(header) + bytes([0xC1, 7]) + bytes([12]) + bytes(range(256)) * 3)
for number in range(4998):
    open("entry%04d.dat" % number, "w").close()
PY
[ "$(ls | wc -l)" = 5000 ] || fail "the directory holds $(ls | wc -l) entries, not 5000"

run() {  # capture
  DISPLAY= WAYLAND_DISPLAY= timeout 120 "$bin" pic T:tex W:2000 M:1024x768 "P:$1" \
    </dev/null >/dev/null 2>&1
  code=$?
  [ "$code" = 0 ] || fail "P:$1: exit status $code (124: still running after two minutes)"
}
run caseless
mv tex.pcx TEX.PCX
run exact
cmp -s EXACT.PCX CASELESS.PCX || fail "the captures differ with the texture's name in another case"
exit $((failures > 0))
