#!/usr/bin/env bash
# The whole program in its SDL2 window on a real X server (Xvfb): the window shows the
# stereogram pixel for pixel at a whole scale, one P saves exactly what was shown and ends the
# run, Esc ends it without a capture, and closing the window ends it too.
# $1: the kaldrix binary.
set -u

kaldrix=$(realpath "$1")
python=/usr/bin/python3  # Debian's, with PIL and Xlib
# shellcheck source=support/window.sh
. "$(dirname "$0")/support/window.sh"

require_window_build
for tool in Xvfb xdotool import timeout setsid; do
  command -v "$tool" >/dev/null || fail "$tool is not installed"
done
"$python" -c 'import PIL, Xlib' || fail "python3-pil and python3-xlib are needed"

start_xvfb
export DISPLAY=$display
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
  window=$(timeout 30 xdotool search --sync --name '^KALDRIX' | head -1)
  [ -n "$window" ] || fail "no window titled KALDRIX appeared"
}

captures() { find "$rundir" -maxdepth 1 -iname 'KAL*.PCX' | wc -l; }

# 1. One p saves the shown picture and ends the run.
start save drawing.pcx M:640x480
wait_drawn
press p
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
[ -z "$(xdotool search --name '^KALDRIX')" ] || fail "the window stayed open after the run"

# 2. Esc in the window ends the run without a capture.
start escape drawing.pcx M:640x480
wait_drawn
press Escape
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

# 5. Under a window manager the window is full screen by the manager's hand, and P still saves.
if command -v openbox >/dev/null; then
  openbox >"$work/openbox.log" 2>&1 &
  # The manager names its check window on the root once it manages the screen.
  "$python" - <<'EOF' || fail "openbox did not start: $(cat "$work/openbox.log")"
import sys, time
from Xlib import display
d = display.Display()
check = d.intern_atom("_NET_SUPPORTING_WM_CHECK")
for _ in range(100):
    if d.screen().root.get_full_property(check, 0):
        sys.exit(0)
    time.sleep(0.1)
sys.exit(1)
EOF
  start managed drawing.pcx M:640x480
  wait_drawn
  "$python" - "$window" <<'EOF' || fail "the window is not full screen under a window manager"
import sys
from Xlib import display
d = display.Display()
w = d.create_resource_object("window", int(sys.argv[1]))
state = w.get_full_property(d.intern_atom("_NET_WM_STATE"), 0)
names = [d.get_atom_name(a) for a in (state.value if state else [])]
assert "_NET_WM_STATE_FULLSCREEN" in names, names
geometry = w.get_geometry()
origin = w.translate_coords(d.screen().root, 0, 0)
size = (geometry.width, geometry.height, -origin.x, -origin.y)
assert size == (1280, 1024, 0, 0), size
EOF
  press p
  finish "after p under a window manager"
  [ "$status" -eq 0 ] || fail "exit code $status after p under a window manager"
  [ "$(captures)" -eq 1 ] || fail "no capture after p under a window manager"
else
  echo "no openbox installed: the window under a window manager is not tried"
fi

echo "sdl_window_xvfb: all passed"
