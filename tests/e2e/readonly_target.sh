#!/usr/bin/env bash
# A target on a read-only mount, existing or new: kaldrix and kaldrix-pcx report the system's
# error, "Read-only file system" (30), and leave the file as it was. The mount is a tmpfs made
# read-only in a mount namespace of the test's own; skipped where none can be made.
# $1: the kaldrix binary; kaldrix-pcx is built beside it.
set -uo pipefail
bin=$(realpath "$1")
converter="$(dirname "$bin")/kaldrix-pcx"
examples=$(realpath "${KALDRIX_SOURCE_DIR:-$(dirname "$0")/../..}/examples")
if ! unshare -m --map-root-user true 2>/dev/null && ! unshare -m true 2>/dev/null; then
  echo "no mount namespace can be made here"
  exit 77
fi
# shellcheck source=support/checks.sh
. "$(dirname "$0")/support/checks.sh"
cp "$examples/SHAPES.PCX" "$examples/FINE.PCX" .
mkdir ro
cat >inside.sh <<INSIDE
set -u
mount -t tmpfs tmpfs ro || exit 77
printf 'old capture' >ro/OUT.PCX
printf 'old picture' >ro/out.png
mount -o remount,ro ro || exit 77
for name in out new; do
  DISPLAY= WAYLAND_DISPLAY= setsid -w '$bin' SHAPES T:FINE P:ro/\$name </dev/null >screen.\$name 2>&1
  echo \$? >status.\$name
done
'$converter' png SHAPES.PCX ro/out.png 2>said.png
echo \$? >status.png
'$converter' depth ro/out.png ro/OUT.PCX 2>/dev/null
'$converter' png SHAPES.PCX ro/new.png 2>said.new
echo \$? >status.newpng
cat ro/OUT.PCX >after.pcx
cat ro/out.png >after.png
ls -A ro >entries
INSIDE
if [ "$(id -u)" = 0 ]; then unshare -m bash inside.sh; else unshare -m --map-root-user bash inside.sh; fi
code=$?
if [ "$code" = 77 ]; then
  echo "no tmpfs can be mounted read-only here"
  exit 77
fi
for name in out new; do
  upper=$(tr a-z A-Z <<<"$name")
  [ "$(cat status.$name)" = 30 ] || fail "kaldrix P:ro/$name: exit status $(cat status.$name), expected 30"
  grep -qxF "Error with file 'RO/$upper.PCX': Read-only file system (error 30)." screen.$name ||
    fail "kaldrix P:ro/$name: no error line in: $(cat screen.$name)"
done
[ "$(cat status.png)" = 1 ] || fail "kaldrix-pcx png over ro/out.png: exit status $(cat status.png)"
[ "$(cat said.png)" = "kaldrix-pcx: cannot create 'ro/out.png': Read-only file system" ] ||
  fail "kaldrix-pcx png over ro/out.png said: $(cat said.png)"
[ "$(cat said.new)" = "kaldrix-pcx: cannot create 'ro/new.png': Read-only file system" ] ||
  fail "kaldrix-pcx png to ro/new.png said: $(cat said.new)"
[ "$(cat after.pcx)" = "old capture" ] && [ "$(cat after.png)" = "old picture" ] ||
  fail "a file on the read-only mount changed"
[ "$(cat entries | tr '\n' ' ')" = "OUT.PCX out.png " ] || fail "entries on the mount: $(cat entries)"
exit $((failures > 0))
