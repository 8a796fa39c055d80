#!/usr/bin/env bash
# Whole runs of the program without a terminal, as scripts and CI see them: every screen a person
# would have seen is in the log, keys come from standard input, and the exit code tells the end.
set -u
kaldrix=$(realpath "$1")
python=/usr/bin/python3
# shellcheck source=support/checks.sh
. "$(dirname "$0")/support/checks.sh"

# run INPUT ARGS...: runs without a controlling terminal; sets $out and $code.
run() {
  local input=$1
  shift
  out=$(printf "$input" | DISPLAY= WAYLAND_DISPLAY= setsid -w "$kaldrix" "$@" 2>&1)
  code=$?
}

expect_line() {
  grep -qxF -- "$1" <<<"$out" || fail "missing line '$1' in: $out"
}

# A 300 x 200 depth map written by a third-party tool, under a lower-case name.
"$python" - <<'PY'
from PIL import Image
picture = Image.new("P", (300, 200), 128)
picture.putpalette([v for i in range(256) for v in (i, i, i)])
for x in range(100, 200):
    for y in range(50, 150):
        picture.putpixel((x, y), 200)
picture.save("rabbit.pcx")
Image.new("P", (700, 100), 1).save("Wide.Pcx")
PY

run "" missing
[ "$code" -eq 1 ] || fail "unreadable drawing: exit $code"
expect_line "Unable to open drawing 'MISSING.PCX'..."
expect_line " │                                Error occured!                              │"

run "\033" rabbit X F:0
[ "$code" -eq 0 ] || fail "Esc at the prompt: exit $code"
expect_line "Error parsing parameter 'X', parameter ignored..."
expect_line "Error parsing parameter for factor, using default factor..."
expect_line "Press enter to continue or escape to quit..."

run "\r\033" rabbit X E
[ "$code" -eq 0 ] || fail "Enter, then Esc on the information screen: exit $code"
expect_line "Drawing file      : RABBIT.PCX (300,200)"
expect_line "3D image width    : 600"
expect_line "3D image height   : 400"

run "\033" RABBIT.PCX E
[ "$code" -eq 0 ] || fail "upper-case name: exit $code"
expect_line "Drawing file      : RABBIT.PCX (300,200)"
mv rabbit.pcx Rabbit.Pcx
run "\033" rabbit E
expect_line "Drawing file      : RABBIT.PCX (300,200)"

run "" wide
[ "$code" -eq 1 ] || fail "too big: exit $code"
expect_line "The picture is too big for this resolution: use a smaller picture,"
expect_line "a higher resolution, a smaller border, or no border at all."

run ""
[ "$code" -eq 0 ] || fail "help screen: exit $code"
expect_line " │ KALDRIX  file [T:file] [P:file] [M:mode] [W:n] [D:n] [F:n] [B] [R] [I] [N] │"

help_screen=$out

# Both programs print one version, the one the title box shows.
run "" --version
program_version=${out#KALDRIX }
converter_version=$("$(dirname "$kaldrix")/kaldrix-pcx" --version)
[ "$converter_version" = "kaldrix-pcx $program_version" ] ||
  fail "versions differ: '$out' and '$converter_version'"
grep -qF "KALDRIX $program_version " <<<"$help_screen" ||
  fail "the title box does not show version $program_version"

[ "$failures" -eq 0 ]
