#!/usr/bin/env bash
# SDL2 is loaded only by a run that can show a window. The binary does not need it to start; the
# help screen (even with a display) and a graphics run with no display never load it, and the
# latter still saves its capture; a graphics run on a real X server (Xvfb) loads it and shows
# its window, and one that finds a broken SDL2 goes on off-screen. glibc's loader lists every
# library a process loads under LD_DEBUG=libs.
# $1: the kaldrix binary.
set -u

kaldrix=$(realpath "$1")
python=/usr/bin/python3  # Debian's, with PIL
sphere=$(realpath "${KALDRIX_SOURCE_DIR:-$(dirname "$0")/../..}/examples/SPHERE.PCX")
# shellcheck source=support/window.sh
. "$(dirname "$0")/support/window.sh"

require_window_build
for tool in Xvfb xdotool import readelf setsid timeout c++; do
  command -v "$tool" >/dev/null || fail "$tool is not installed"
done
[ -f "$sphere" ] || fail "no example drawing at $sphere"

# run NAME ARGS...: runs kaldrix in $work/NAME, away from any terminal, with no keys to read, and
# keeps the loader's log of it (one file per process) in $work/NAME/ld.*; sets $code.
run() {
  rundir="$work/$1"
  shift
  mkdir -p "$rundir"
  (cd "$rundir" && LD_DEBUG=libs LD_DEBUG_OUTPUT="$rundir/ld" exec setsid -w "$kaldrix" "$@" \
    </dev/null >"$rundir/out.txt" 2>"$rundir/err.txt")
  code=$?
}

# loaded NAME PATTERN: whether the run NAME initialised a library whose path matches PATTERN.
loaded() { cat "$work/$1"/ld.* 2>/dev/null | grep -q "calling init: .*$2"; }

# checks_loads NAME: the run's log lists the libraries that every run loads, so that a missing
# line about SDL2 means something.
checks_loads() {
  loaded "$1" 'libc\.so\.6' || fail "$1: the loader's log lists no libc: $(ls "$work/$1")"
}

no_sdl() {
  checks_loads "$1"
  if cat "$work/$1"/ld.* | grep -q 'libSDL2'; then
    fail "$1: SDL2 was loaded: $(grep -h 'libSDL2' "$work/$1"/ld.* | head -3)"
  fi
}

# 1. The binary starts without SDL2.
needed=$(readelf -d "$kaldrix" | grep '(NEEDED)')
grep -q 'libc\.so\.6' <<<"$needed" || fail "readelf lists no libc among: $needed"
grep -q 'libSDL2' <<<"$needed" && fail "kaldrix needs SDL2 to start: $needed"

# The display for the runs that may show a window.
start_xvfb
unset SDL_VIDEODRIVER WAYLAND_SOCKET

# 2. The help screen shows no graphics, so it loads no SDL2 even where a display is at hand.
DISPLAY=$display WAYLAND_DISPLAY= run help
[ "$code" -eq 0 ] || fail "help screen: exit code $code"
grep -qF ' │ KALDRIX  file [T:file] [P:file]' "$rundir/out.txt" || fail "no help screen: $(cat "$rundir/out.txt")"
no_sdl help

# 3. With no display a graphics run does not load SDL2 at all, and still saves its picture. The
# Wayland compositor libwayland would look for by default is kept out of reach too.
if compgen -G '/dev/dri/card*' >/dev/null; then
  echo "a KMS device is present, so a display may exist: the run without one is not checked"
else
  DISPLAY= WAYLAND_DISPLAY= XDG_RUNTIME_DIR= run headless "$sphere" P:OUT.PCX
  [ "$code" -eq 0 ] || fail "run without a display: exit code $code: $(cat "$rundir/err.txt")"
  [ -s "$rundir/err.txt" ] && fail "run without a display wrote to standard error: $(cat "$rundir/err.txt")"
  no_sdl headless
  "$python" - "$rundir/OUT.PCX" <<'EOF' || fail "run without a display saved no stereogram"
import sys
from PIL import Image
capture = Image.open(sys.argv[1])
assert capture.mode == "P", capture.mode
distinct = len(set(capture.getdata()))
assert distinct > 10, f"only {distinct} colours"
print(f"saved without a display: {capture.size[0]}x{capture.size[1]}, {distinct} colours")
EOF
fi

# 4. On the X server a graphics run loads SDL2 and shows its window; one p saves and ends it.
rundir="$work/window"
mkdir -p "$rundir"
(cd "$rundir" && DISPLAY=$display WAYLAND_DISPLAY= LD_DEBUG=libs LD_DEBUG_OUTPUT="$rundir/ld" \
  exec setsid -w "$kaldrix" "$sphere" </dev/null >"$rundir/out.txt" 2>"$rundir/err.txt") &
program=$!
window=$(DISPLAY=$display timeout 30 xdotool search --sync --name '^KALDRIX' | head -1)
[ -n "$window" ] || fail "no window titled KALDRIX appeared: $(cat "$rundir/err.txt")"
DISPLAY=$display wait_drawn
DISPLAY=$display press p
finish "after p in the window"
[ "$status" -eq 0 ] || fail "window run: exit code $status: $(cat "$rundir/err.txt")"
[ -f "$rundir/KAL00000.PCX" ] || fail "no KAL00000.PCX after p in the window"
checks_loads window
loaded window 'libSDL2-2\.0\.so\.0' || fail "the window run did not load SDL2"

# 5. A library under SDL2's name that lacks its functions: the display is there, yet the run goes
# on off-screen, quietly, and saves its picture.
mkdir -p "$work/fake"
echo 'int nothingHere;' | c++ -x c++ -shared -fPIC -o "$work/fake/libSDL2-2.0.so.0" - ||
  fail "cannot build the stand-in library"
DISPLAY=$display WAYLAND_DISPLAY= LD_LIBRARY_PATH="$work/fake" run broken "$sphere" P:OUT.PCX
[ "$code" -eq 0 ] || fail "run with a broken SDL2: exit code $code: $(cat "$rundir/err.txt")"
[ -s "$rundir/err.txt" ] && fail "run with a broken SDL2 wrote to standard error: $(cat "$rundir/err.txt")"
grep -q "trying file=$work/fake/libSDL2-2.0.so.0" "$rundir"/ld.* ||
  fail "the run did not try the stand-in library"
[ -s "$rundir/OUT.PCX" ] || fail "run with a broken SDL2 saved no picture"

echo "sdl_window_loading: all passed"
