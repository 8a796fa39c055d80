#!/usr/bin/env bash
# A capture or a converter's output named after a symbolic link to a regular file: the link
# itself is replaced by the new file, a regular one, and the file it pointed at stays byte for
# byte, as atomic saves do. Among them a link to /proc/self/fd/1, which would otherwise replace
# the log that standard output is redirected to.
# $1: the kaldrix binary; kaldrix-pcx is built beside it.
set -uo pipefail
bin=$(realpath "$1")
converter="$(dirname "$bin")/kaldrix-pcx"
examples=$(realpath "${KALDRIX_SOURCE_DIR:-$(dirname "$0")/../..}/examples")
# shellcheck source=support/checks.sh
. "$(dirname "$0")/support/checks.sh"
cp "$examples/SHAPES.PCX" "$examples/FINE.PCX" .
"$converter" png SHAPES.PCX shapes.png || fail "no PNG of the drawing"
DISPLAY= WAYLAND_DISPLAY= setsid -w "$bin" SHAPES T:FINE P:REF.PCX </dev/null >/dev/null 2>&1 ||
  fail "no capture without a link"
mkdir kept
printf 'kept bytes' >kept/file.txt
kept=$(sha256sum kept/file.txt)

# is_replaced LINK WHAT: LINK is now a regular file and kept/file.txt is as it was; false when
# LINK is not a regular file, so that nothing reads through a link left to /proc/self/fd/1.
is_replaced() {
  [ "$(sha256sum kept/file.txt)" = "$kept" ] || fail "$2: the file the link pointed at changed"
  [ -f "$1" ] && [ ! -L "$1" ] && return 0
  fail "$2: $1 is not a regular file: $(stat -c %F "$1")"
  return 1
}

ln -s kept/file.txt OUT.PCX
DISPLAY= WAYLAND_DISPLAY= setsid -w "$bin" SHAPES T:FINE P:out </dev/null >/dev/null 2>&1 ||
  fail "kaldrix P:out through a link: exit status $?"
is_replaced OUT.PCX "kaldrix P:out" && { cmp -s OUT.PCX REF.PCX || fail "kaldrix P:out: not the capture"; }

# Standard output redirected to a log; the name's link points at the log through /proc.
ln -s /proc/self/fd/1 LOG.PCX
DISPLAY= WAYLAND_DISPLAY= setsid -w "$bin" SHAPES T:FINE P:log </dev/null >run.log 2>&1 ||
  fail "kaldrix P:log: exit status $?"
is_replaced LOG.PCX "kaldrix P:log" && { cmp -s LOG.PCX REF.PCX || fail "kaldrix P:log: not the capture"; }
grep -qaxF "Saved 'LOG.PCX'." run.log || fail "the log lost the run's screen"

for verb in "png SHAPES.PCX out.png" "depth shapes.png depth.pcx" "texture shapes.png tex.pcx"; do
  set -- $verb
  ln -s kept/file.txt "$3"
  "$converter" "$1" "$2" "$3" || fail "kaldrix-pcx $verb: exit status $?"
  is_replaced "$3" "kaldrix-pcx $verb"
  ln -s /proc/self/fd/1 "log-$3"
  "$converter" "$1" "$2" "log-$3" >converter.log || fail "kaldrix-pcx $1 to log-$3: exit status $?"
  is_replaced "log-$3" "kaldrix-pcx $1 to a link to its standard output" &&
    { cmp -s "$3" "log-$3" || fail "kaldrix-pcx $verb: the two outputs differ"; }
  [ ! -s converter.log ] || fail "kaldrix-pcx $verb wrote into its standard output"
done
[ -z "$(find . -name '.*.tmp')" ] || fail "temporary files left: $(find . -name '.*.tmp')"
exit $((failures > 0))
