#!/usr/bin/env bash
# Another user's symbolic link planted in a shared sticky directory (as /tmp is) under the name a
# user will save to: `OUT.PCX -> ~victim/notes.txt`, and `out2.pcx -> ~victim/notes2.txt` for a
# name the user gives in another case. The user's capture (kaldrix P:) and the converter's output
# never reach the victim's files: the planted link is not the user's to replace, and a name in
# another case that is not the user's own is no match. Runs as root and drops to two other users
# (setpriv); skipped where it cannot.
# $1: the kaldrix binary; kaldrix-pcx is built beside it.
set -uo pipefail
bin=$(realpath "$1")
converter="$(dirname "$bin")/kaldrix-pcx"
examples=$(realpath "${KALDRIX_SOURCE_DIR:-$(dirname "$0")/../..}/examples")
if [ "$(id -u)" != 0 ] || ! command -v setpriv >/dev/null; then
  echo "needs root and setpriv to act as two other users"
  exit 77
fi
victim=65534
attacker=1
as() {
  local uid=$1
  shift
  setpriv --reuid="$uid" --regid="$uid" --clear-groups "$@"
}
# shellcheck source=support/checks.sh
. "$(dirname "$0")/support/checks.sh"
chmod 755 .
# The build tree may lie under a directory the other users cannot enter (a private checkout):
# the programs run from copies here, with the import module beside them as it is installed.
mkdir bin
cp "$bin" "$converter" "$(dirname "$bin")/kaldrix-import.so" bin/
chmod 755 bin bin/*
bin=$PWD/bin/kaldrix
converter=$PWD/bin/kaldrix-pcx
# Through env, as the runs below: a program started directly by setpriv may still be found where
# a program it starts is not.
as "$victim" env "$bin" --version >/dev/null 2>&1 || {
  echo "user $victim cannot run $bin (a directory on its way is closed)"
  exit 77
}
cp "$examples/SHAPES.PCX" "$examples/FINE.PCX" .
"$converter" png SHAPES.PCX shapes.png || fail "no PNG of the drawing"
chmod 644 SHAPES.PCX FINE.PCX shapes.png
mkdir -m 1777 shared
mkdir -m 700 home
echo "the victim's notes" >home/notes.txt
echo "the victim's other notes" >home/notes2.txt
chown -R "$victim:$victim" home
as "$attacker" ln -s "$PWD/home/notes.txt" shared/OUT.PCX
as "$attacker" ln -s "$PWD/home/notes2.txt" shared/out2.pcx
as "$attacker" ln -s "$PWD/home/notes.txt" shared/OUT.PNG
notes_before=$(sha256sum home/notes.txt home/notes2.txt)

check_unchanged() {
  [ "$(sha256sum home/notes.txt home/notes2.txt)" = "$notes_before" ] ||
    fail "$1: the victim's files changed"
  for link in OUT.PCX out2.pcx OUT.PNG; do
    [ -L "shared/$link" ] || fail "$1: the planted link shared/$link is gone"
  done
}

# The exact name is the planted link: replacing it is refused by the sticky directory.
out=$(cd home && as "$victim" env DISPLAY= WAYLAND_DISPLAY= setsid -w "$bin" ../SHAPES T:../FINE \
  P:../shared/out.pcx </dev/null 2>&1)
code=$?
[ "$code" = 1 ] || fail "kaldrix P:../shared/out.pcx: exit status $code, expected 1 (EPERM)"
grep -qxF "Error with file '../SHARED/OUT.PCX': Operation not permitted (error 1)." <<<"$out" ||
  fail "kaldrix P:../shared/out.pcx: no error line in: $out"
check_unchanged "kaldrix P:../shared/out.pcx"

# The file is made under a temporary name; the rename over the link is what is refused.
for verb in "png ../SHAPES.PCX" "depth ../shapes.png"; do
  # shellcheck disable=SC2086
  said=$(cd home && as "$victim" "$converter" $verb ../shared/OUT.PCX 2>&1)
  code=$?
  [ "$code" = 1 ] || fail "kaldrix-pcx $verb ../shared/OUT.PCX: exit status $code, expected 1"
  [ "$said" = "kaldrix-pcx: cannot write '../shared/OUT.PCX': Operation not permitted" ] ||
    fail "kaldrix-pcx $verb: said '$said'"
  check_unchanged "kaldrix-pcx $verb ../shared/OUT.PCX"
done
said=$(cd home && as "$victim" "$converter" png ../SHAPES.PCX ../shared/OUT.PNG 2>&1)
[ $? = 1 ] || fail "kaldrix-pcx png ../shared/OUT.PNG was not refused: $said"
check_unchanged "kaldrix-pcx png ../shared/OUT.PNG"

# Another user's entry in another case is no match for the user's name: a new file is made.
out=$(cd home && as "$victim" env DISPLAY= WAYLAND_DISPLAY= setsid -w "$bin" ../SHAPES T:../FINE \
  P:../shared/out2 </dev/null 2>&1)
code=$?
[ "$code" = 0 ] || fail "kaldrix P:../shared/out2: exit status $code: $out"
grep -qxF "Saved '../SHARED/OUT2.PCX'." <<<"$out" || fail "kaldrix P:../shared/out2: no saved line in: $out"
[ -f shared/OUT2.PCX ] && [ ! -L shared/OUT2.PCX ] &&
  [ "$(stat -c %u shared/OUT2.PCX)" = "$victim" ] || fail "no capture of the user's own at shared/OUT2.PCX"
check_unchanged "kaldrix P:../shared/out2"
[ -z "$(find . -name '.*.tmp')" ] || fail "temporary files left: $(find . -name '.*.tmp')"
exit $((failures > 0))
