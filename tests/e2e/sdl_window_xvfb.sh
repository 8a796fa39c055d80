#!/usr/bin/env bash
# The whole program in its SDL2 window on a real X server (Xvfb): the window shows the
# stereogram pixel for pixel at a whole scale, one P saves exactly what was shown and ends the
# run, Esc ends it without a capture, and closing the window ends it too.
# $1: the kaldrix binary.
set -u

kaldrix=$(realpath "$1")
python=/usr/bin/python3  # Debian's, with PIL and Xlib

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

[ -x "$kaldrix" ] || fail "no kaldrix binary at $1"
# A binary built without SDL2 has no window to test; one built with it names the library it loads
# when it opens its window.
grep -q 'libSDL2-2\.0\.so\.0' "$kaldrix" || {
  echo "kaldrix is built without SDL2: no window"
  exit 77
}
for tool in Xvfb xdotool import timeout setsid; do
  command -v "$tool" >/dev/null || fail "$tool is not installed"
done
"$python" -c 'import PIL, Xlib' || fail "python3-pil and python3-xlib are needed"

work=$(mktemp -d)
server=
program=
cleanup() {
  [ -n "$program" ] && kill "$program" 2>/dev/null
  [ -n "$server" ] && kill "$server" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# The server picks a free display number and writes it once it accepts connections.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$work/display" \
  >"$work/xvfb.log" 2>&1 &
server=$!
for _ in $(seq 100); do
  grep -q . "$work/display" 2>/dev/null && break
  sleep 0.1
done
grep -q . "$work/display" || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
DISPLAY=":$(head -1 "$work/display")"
export DISPLAY
unset WAYLAND_DISPLAY SDL_VIDEODRIVER

# A depth map: a raised square with a higher disc on a flat ground.
"$python" - "$work/drawing.pcx" <<'EOF' || fail "cannot write the drawing"
import sys
from PIL import Image, ImageDraw
picture = Image.new("P", (300, 200), 0)
picture.putpalette([v for i in range(256) for v in (i, i, i)])
draw = ImageDraw.Draw(picture)
draw.rectangle((60, 40, 240, 160), fill=20)
draw.ellipse((110, 60, 190, 140), fill=40)
picture.save(sys.argv[1])
EOF

# Starts kaldrix in its own directory, away from any terminal (so it talks through standard
# output), and waits for its window.
start() {
  rundir="$work/$1"
  shift
  mkdir -p "$rundir"
  cp "$work/drawing.pcx" "$rundir/"
  (cd "$rundir" && exec setsid -w "$kaldrix" "$@" </dev/null >"$rundir/out.txt" 2>"$rundir/err.txt") &
  program=$!
  window=$(timeout 30 xdotool search --sync --name '^KALDRIX$' | head -1)
  [ -n "$window" ] || fail "no window titled KALDRIX appeared"
}

screenshot() { import -window root -depth 8 "ppm:$1" || fail "no screenshot"; }
# True when a screenshot has more than black in it (the header is 17 bytes).
drawn() { [ "$(LC_ALL=C tr -d '\000' <"$1" | wc -c)" -gt 17 ]; }

# Waits until the shown picture has something in it and stops changing: the drawing is done and
# the program waits for its key (a key pressed while it draws is thrown away).
wait_drawn() {
  screenshot "$rundir/a.ppm"
  for _ in $(seq 60); do
    sleep 0.5
    screenshot "$rundir/b.ppm"
    if drawn "$rundir/b.ppm" && cmp -s "$rundir/a.ppm" "$rundir/b.ppm"; then
      mv "$rundir/b.ppm" "$rundir/shown.ppm"
      return
    fi
    mv "$rundir/b.ppm" "$rundir/a.ppm"
  done
  fail "the picture never appeared or never stopped changing"
}

# Waits for the program to end and gives its exit code.
finish() {
  for _ in $(seq 100); do
    kill -0 "$program" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$program" 2>/dev/null && fail "$1: kaldrix is still running"
  wait "$program"
  status=$?
  program=
}

captures() { find "$rundir" -maxdepth 1 -iname 'KAL*.PCX' | wc -l; }

# 1. One p saves the shown picture and ends the run.
start save drawing.pcx M:640x480
wait_drawn
xdotool key --window "$window" p
finish "after one p"
[ "$status" -eq 0 ] || fail "exit code $status after p: $(cat "$rundir/out.txt" "$rundir/err.txt")"
[ -f "$rundir/KAL00000.PCX" ] || fail "no KAL00000.PCX after p"
[ "$(captures)" -eq 1 ] || fail "more than one capture"
# Probing for a sound device (there is none under Xvfb) must not print over the user's terminal.
[ -s "$rundir/err.txt" ] && fail "kaldrix wrote to standard error: $(cat "$rundir/err.txt")"
"$python" - "$rundir/KAL00000.PCX" "$rundir/shown.ppm" <<'EOF' || fail "the window did not show the saved picture"
import struct
import sys
from PIL import Image
capture = Image.open(sys.argv[1])
shown = Image.open(sys.argv[2]).convert("RGB")
assert capture.mode == "P", capture.mode
with open(sys.argv[1], "rb") as f:
    header = f.read(128)
# The capture is the 3-D image; its header holds the screen's size, and the image is centred
# on the screen (an odd spare pixel to the right and below). The rest of the screen is colour 0.
frame_width, frame_height = struct.unpack_from("<HH", header, 70)
width, height = capture.size
origin_x, origin_y = (frame_width - width) >> 1, (frame_height - height) >> 1
palette = capture.getpalette()
scale = max(1, min(shown.width // frame_width, shown.height // frame_height))
left = (shown.width - frame_width * scale) // 2
top = (shown.height - frame_height * scale) // 2
# The capture holds the DAC's 6-bit components times 4; the window widens them to 8 bits by
# repeating the top bits.
colours = [tuple(p | (p >> 6) for p in palette[3 * i:3 * i + 3]) for i in range(256)]
source = capture.load()
screen = shown.load()
for sy in range(shown.height):
    for sx in range(shown.width):
        fx, fy = (sx - left) // scale, (sy - top) // scale
        x, y = fx - origin_x, fy - origin_y
        if not (sx >= left and sy >= top and fx < frame_width and fy < frame_height):
            where, expected = "black around", (0, 0, 0)
        elif 0 <= x < width and 0 <= y < height:
            where, expected = "image", colours[source[x, y]]
        else:
            where, expected = "screen outside the image", colours[0]
        if screen[sx, sy] != expected:
            sys.exit(f"screen ({sx}, {sy}) is {screen[sx, sy]}, expected {expected}"
                     f" ({where}, scale {scale})")
distinct = len(set(capture.getdata()))
assert distinct > 10, f"only {distinct} colours: not a stereogram"
print(f"shown = saved: {width}x{height} image on a {frame_width}x{frame_height} screen,"
      f" scale {scale}, offset ({left}, {top}), {distinct} colours")
EOF
[ -z "$(xdotool search --name '^KALDRIX$')" ] || fail "the window stayed open after the run"

# 2. Esc in the window ends the run without a capture.
start escape drawing.pcx M:640x480
wait_drawn
xdotool key --window "$window" Escape
finish "after Esc"
[ "$status" -eq 0 ] || fail "exit code $status after Esc"
[ "$(captures)" -eq 0 ] || fail "Esc left a capture"

# 3. Closing the window as a window manager does it (WM_DELETE_WINDOW) is Esc.
start close drawing.pcx M:640x480
wait_drawn
"$python" - "$window" <<'EOF' || fail "cannot send the close request"
import sys
from Xlib import X, display
from Xlib.protocol import event
d = display.Display()
w = d.create_resource_object("window", int(sys.argv[1]))
w.send_event(event.ClientMessage(window=w, client_type=d.intern_atom("WM_PROTOCOLS"),
                                 data=(32, [d.intern_atom("WM_DELETE_WINDOW"), X.CurrentTime, 0, 0, 0])))
d.sync()
EOF
finish "after closing the window"
[ "$status" -eq 0 ] || fail "exit code $status after closing the window"
[ "$(captures)" -eq 0 ] || fail "closing the window left a capture"

# 4. A window destroyed from outside (xdotool windowclose) ends the run too, and saves nothing.
start destroy drawing.pcx M:640x480
wait_drawn
xdotool windowclose "$window"
finish "after the window was destroyed"
[ "$(captures)" -eq 0 ] || fail "a destroyed window left a capture"
echo "destroyed window: exit code $status"

echo "sdl_window_xvfb: all passed"
