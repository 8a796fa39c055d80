#!/usr/bin/env bash
# A capture or a converter's output named after something that is no regular file: a character
# device, a FIFO, a socket, each also by its name in another case and through a symbolic link.
# Replacing it through the rename would put a regular file in its place (as root even of
# /dev/null), so kaldrix and kaldrix-pcx refuse it with the error named, and it stays what it was;
# no temporary file is left. Devices only where this user may make them (root, not in a user
# namespace).
# $1: the kaldrix binary; kaldrix-pcx is built beside it.
set -uo pipefail
bin=$(realpath "$1")
converter="$(dirname "$bin")/kaldrix-pcx"
# shellcheck source=support/checks.sh
. "$(dirname "$0")/support/checks.sh"
errors=$(mktemp)
trap 'rm -rf "$work" "$errors"' EXIT

/usr/bin/python3 -c '
import socket
from PIL import Image
Image.new("P", (300, 200), 8).save("pic.pcx")
Image.new("L", (30, 20), 99).save("pic.png")
socket.socket(socket.AF_UNIX).bind("SOCKET.PCX")'
mkfifo FIFO.PCX
ln -s FIFO.PCX LINK.PCX
# The converter's own standard output, a pipe here, as the name /dev/stdout would find it.
ln -s /proc/self/fd/1 stdout.png
targets="FIFO.PCX fifo.pcx SOCKET.PCX LINK.PCX"
if mknod DEV.PCX c 1 3 2>/dev/null; then
  ln -s DEV.PCX DEVLINK.PCX
  targets="$targets DEV.PCX DEVLINK.PCX"
else
  echo "no device node can be made here: devices not tried"
fi
kinds() { stat -c '%n %F' -- * | sort; }
before_kinds=$(kinds)
before_entries=$(ls -A)

for target in $targets; do
  upper=$(tr a-z A-Z <<<"$target")
  out=$(DISPLAY= WAYLAND_DISPLAY= timeout 30 "$bin" pic "P:$target" </dev/null 2>&1)
  code=$?
  [ "$code" = 17 ] || fail "kaldrix P:$target: exit status $code, expected 17"
  grep -qxF "Error with file '$upper': File exists (error 17)." <<<"$out" ||
    fail "kaldrix P:$target: no error line in: $out"
done

# The device named as it is: the ".PCX" the program supplies would make a new file beside it
# (as root /dev/NULL.PCX); it is refused as the device instead.
out=$(DISPLAY= WAYLAND_DISPLAY= timeout 30 "$bin" pic P:/dev/null </dev/null 2>&1)
code=$?
[ "$code" = 17 ] || fail "kaldrix P:/dev/null: exit status $code, expected 17"
grep -qxF "Error with file '/DEV/NULL': File exists (error 17)." <<<"$out" ||
  fail "kaldrix P:/dev/null: no error line in: $out"
[ ! -e /dev/NULL.PCX ] || fail "kaldrix P:/dev/null made /dev/NULL.PCX"
[ -c /dev/null ] || fail "/dev/null is no longer a character device"

for target in $targets stdout.png; do
  for verb in "png pic.pcx" "depth pic.png" "texture pic.png"; do
    # shellcheck disable=SC2086
    timeout 30 "$converter" $verb "$target" 2>"$errors" | cat >/dev/null
    code=${PIPESTATUS[0]}
    [ "$code" = 1 ] || fail "kaldrix-pcx $verb $target: exit status $code, expected 1"
    expected="kaldrix-pcx: cannot create '$target': not a regular file"
    [ "$(cat "$errors")" = "$expected" ] ||
      fail "kaldrix-pcx $verb $target: said '$(cat "$errors")', expected '$expected'"
  done
done

[ "$(kinds)" = "$before_kinds" ] ||
  fail "the kinds of file changed: $(diff <(echo "$before_kinds") <(kinds))"
[ "$(ls -A)" = "$before_entries" ] || fail "entries changed: $(ls -A | tr '\n' ' ')"
exit $((failures > 0))
