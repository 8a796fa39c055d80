#!/usr/bin/env bash
# The import modules are loaded from beside the real executable only, never from the current
# directory: a kaldrix-import.so and a kaldrix-import-png.so planted beside a picture, whose
# constructors would leave a marker file, are not loaded, neither with /proc readable nor with /proc hidden by a tmpfs in a private
# mount namespace (where the executable's own place cannot be learnt). Where the module cannot be
# found, a picture is refused with a message that names what is missing, and a PNG capture with
# the system's number for a missing library (ELIBACC, 79); a module of another interface version
# is not used. A run whose pictures are PNG loads the PNG module and none of the other formats'
# libraries; any other picture, or a PNG where the PNG module is missing, the general module. The
# hidden /proc needs an unprivileged
# user and mount namespace (skipped, exit 77, where they are not allowed) and an unsanitized build
# (a sanitizer reads /proc at its start).
# $1: the kaldrix binary; kaldrix-pcx is built beside it.
set -u
kaldrix=$(realpath "$1")
converter="$(dirname "$kaldrix")/kaldrix-pcx"
source_dir=$(realpath "${KALDRIX_SOURCE_DIR:-$(dirname "$0")/../..}")
# shellcheck source=support/checks.sh
. "$(dirname "$0")/support/checks.sh"
require_tools "$converter" cc unshare convert

marker="$work/MARKER"
cat >planted.c <<EOF
#include <fcntl.h>
#include <unistd.h>
__attribute__((constructor)) static void Planted(void) {
  close(open("$marker", O_WRONLY | O_CREAT, 0600));
}
EOF
cc -shared -fPIC -o kaldrix-import.so planted.c || { echo "cannot build the planted module"; exit 1; }
cp kaldrix-import.so kaldrix-import-png.so
"$converter" png "$source_dir/examples/SPHERE.PCX" sphere.png || exit 1
cp "$source_dir/examples/SPHERE.PCX" .

# run NAME COMMAND...: standard input empty, no display; sets $code and $output.
run() {
  output=$(env -u DISPLAY -u WAYLAND_DISPLAY "$@" </dev/null 2>&1)
  code=$?
}
not_planted() {  # case
  if [ -e "$marker" ]; then
    fail "$1: the module in the current directory was loaded"
    rm -f "$marker"
  fi
}
# The reason below the line naming the drawing, its blanks left out: the screen wraps it.
reason() {
  sed -n "/^Unable to open drawing '/,\$p" <<<"$output" | tail -n +2 | tr -d ' \n'
}

# With /proc: the real module beside the executable draws the picture.
run "$kaldrix" sphere.png
not_planted "beside the build's module"
[ "$code" -eq 0 ] && ! grep -q "^Unable to open" <<<"$output" ||
  fail "the picture was not drawn through the build's module (exit $code): $output"

# An executable with no module beside it: the formats are refused, and the message says why.
mkdir alone
cp "$kaldrix" alone/kaldrix
run "$work/alone/kaldrix" sphere.png
not_planted "an executable without its module"
[ "$code" -eq 1 ] &&
  [[ "$(reason)" == "Thepictureimportcannotbeloaded:nokaldrix-import.soat$work/alone/kaldrix-import.so,"*"PNG,JPEG"*"picturesneedit." ]] ||
  fail "without its module: exit $code, reason '$(reason)'"
run "$work/alone/kaldrix" SPHERE.PCX P:out.png
not_planted "a PNG capture without the module"
[ "$code" -eq 79 ] && [ ! -e out.png ] && [ ! -e OUT.PNG ] &&
  grep -q "^Error with file 'OUT.PNG': Can not access a needed shared library (error 79).$" \
    <<<"$output" || fail "a PNG capture without the module: exit $code: $output"

# A module of another interface version beside the executable (an older install): refused before
# any of its functions is called, which would abort this one.
cat >older.c <<'EOF'
#include <stdlib.h>
int KaldrixImportInterfaceVersion(void) { return 1; }
int KaldrixImportDepthMap(void) { abort(); }
int KaldrixImportTexture(void) { abort(); }
int KaldrixEncodePalettePng(void) { abort(); }
void KaldrixReleaseImportResult(void) { abort(); }
EOF
cc -shared -fPIC -o alone/kaldrix-import.so older.c || { echo "cannot build the older module"; exit 1; }
run "$work/alone/kaldrix" sphere.png
[ "$code" -eq 1 ] &&
  [[ "$(reason)" == "Thepictureimportcannotbeloaded:$work/alone/kaldrix-import.soisnotthepictureimportmoduleofthiskaldrix." ]] ||
  fail "an older module: exit $code, reason '$(reason)'"
rm alone/kaldrix-import.so

# Which module a run loads, in the loader's own words (LD_DEBUG): the PNG module alone for PNG in
# and PNG out, the general one for a JPEG.
loaded() {  # the files the loader opened during "run ..." (LD_DEBUG=files)
  run env LD_DEBUG=files "$@"
  grep -o 'file=[^ ]*' <<<"$output" | sort -u | tr '\n' ' '
}
convert sphere.png sphere.jpg
"$converter" png "$source_dir/examples/FINE.PCX" fine.png || exit 1
files=$(loaded "$kaldrix" sphere.png T:fine.png P:both.png)
[[ "$files" == *"file=$(dirname "$kaldrix")/kaldrix-import-png.so "* ]] &&
  [[ "$files" != *"kaldrix-import.so"* ]] && [[ "$files" != *libjpeg* ]] &&
  [[ "$files" != *libtiff* ]] && [[ "$files" != *libassimp* ]] && [ -s BOTH.PNG ] ||
  fail "PNG in and out: loaded $files"
files=$(loaded "$kaldrix" sphere.jpg P:jpeg.png)
[[ "$files" == *"file=$(dirname "$kaldrix")/kaldrix-import.so "* ]] && [[ "$files" == *libjpeg* ]] &&
  [ -s JPEG.PNG ] || fail "a JPEG: loaded $files"
# Without the PNG module the general one reads the PNG and writes the capture, the same file.
mkdir general
cp "$kaldrix" "$(dirname "$kaldrix")/kaldrix-import.so" general/
run "$work/general/kaldrix" sphere.png T:fine.png P:general.png
[ "$code" -eq 0 ] && cmp -s GENERAL.PNG BOTH.PNG ||
  fail "PNG through the general module: exit $code, $(cmp GENERAL.PNG BOTH.PNG 2>&1)"
not_planted "the general module alone"

# /proc hidden: the executable's place is unknown, and the current directory is not taken for it.
if ldd "$kaldrix" | grep -qE 'lib(a|ub)san'; then
  echo "skipped with /proc hidden: a sanitized build needs /proc"
  [ "$failures" -eq 0 ] || exit 1
  exit 77
fi
if ! unshare -Urm sh -c 'mount -t tmpfs none /proc' 2>/dev/null; then
  echo "skipped with /proc hidden: no private user and mount namespace here"
  [ "$failures" -eq 0 ] || exit 1
  exit 77
fi
hidden() {
  run unshare -Urm sh -c 'mount -t tmpfs none /proc && exec "$@"' hidden "$@"
}
hidden "$kaldrix" sphere.png
not_planted "/proc hidden"
[ "$code" -eq 1 ] &&
  [[ "$(reason)" == "Thepictureimportcannotbeloaded:nokaldrix-import.soat/"*"PNG,JPEG"*"picturesneedit." ]] &&
  [[ "$(reason)" != *"$work"* ]] ||
  fail "/proc hidden: exit $code, reason '$(reason)'"
hidden "$kaldrix" SPHERE.PCX
[ "$code" -eq 0 ] || fail "/proc hidden: a PCX drawing was not drawn (exit $code): $output"
hidden "$kaldrix" SPHERE.PCX P:out.png
not_planted "/proc hidden, a PNG capture"
[ "$code" -eq 79 ] && [ ! -e OUT.PNG ] || fail "/proc hidden, a PNG capture: exit $code: $output"

[ "$failures" -eq 0 ]
