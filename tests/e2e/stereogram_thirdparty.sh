#!/usr/bin/env bash
# Stereograms from depth maps and textures that Python PIL, ImageMagick and netpbm wrote, and their
# captures read back by the same three tools: every picture pixel must repeat the pixel one
# separation to its left, every border pixel the pixel one pattern width to its left, the strip
# must be the tiled texture and the palette the texture's, as the 6-bit colour table holds it.
# Runs headless: no window (DISPLAY unset) and no terminal (a new session, input from /dev/null).
set -euo pipefail

kaldrix=$(realpath "$1")
python=/usr/bin/python3
for tool in convert identify pcxtoppm ppmtopcx setsid; do
  command -v "$tool" >/dev/null || { echo "missing tool: $tool" >&2; exit 1; }
done
"$python" -c 'import PIL' || { echo "missing Python PIL for $python" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# The source pictures. The depth map has an odd width (201) and one colour per depth value, so
# that the tools that index colours themselves keep one index per depth; the texture has an odd
# width too (45) and 97 colours.
"$python" - <<'EOF'
from PIL import Image

def depth(x, y):
    if 60 <= x < 140 and 40 <= y < 110:
        return 200                                   # a raised square
    if y >= 130:
        return (x * 255) // 200                      # a ramp over all values, 192..255 included
    return max(0, 120 - abs(x - 100) - abs(y - 75))  # a pyramid

def depth_colour(d):
    return (d, (d * 5 + 17) % 256, 255 - d)

def texture_index(x, y):
    return (x * 3 + y * 5) % 97

def texture_colour(k):
    return ((k * 37) % 256, (k * 91) % 256, (k * 53 + 11) % 256)

def save(name, width, height, index, colour):
    rgb = Image.new("RGB", (width, height))
    rgb.putdata([colour(index(x, y)) for y in range(height) for x in range(width)])
    rgb.save(name + ".png")
    rgb.save(name + ".ppm")
    indexed = Image.new("P", (width, height))
    palette = []
    for i in range(256):
        palette.extend(colour(i))
    indexed.putpalette(palette)
    indexed.putdata([index(x, y) for y in range(height) for x in range(width)])
    indexed.save("PIL_" + name.upper() + ".PCX")

save("depth", 201, 151, depth, depth_colour)
save("tex", 45, 33, texture_index, texture_colour)
EOF

convert depth.png -type palette PCX:IM_DEPTH.PCX
convert tex.png -type palette PCX:IM_TEX.PCX
ppmtopcx -8bit depth.ppm >NB_DEPTH.PCX 2>/dev/null
ppmtopcx -8bit tex.ppm >NB_TEX.PCX 2>/dev/null

# Checks one capture against the depth map and the texture it was made from. Arguments: capture,
# depth map, texture, the PPM pcxtoppm made of the capture, identify's "format width height",
# then the options of the run.
check() {
  "$python" - "$@" <<'EOF'
import struct
import sys
from PIL import Image

capture_name, depth_name, texture_name, ppm_name, identified = sys.argv[1:6]
options = [o.upper() for o in sys.argv[6:]]

def fail(message):
    sys.exit(f"{capture_name} from {depth_name} and {texture_name} {options}: {message}")

def indices(name):
    image = Image.open(name)
    if image.mode != "P":
        fail(f"{name} reads as mode {image.mode}")
    width, height = image.size
    data = list(image.getdata())
    return width, height, [data[y * width:(y + 1) * width] for y in range(height)], image

def trailer_palette(name):
    data = open(name, "rb").read()
    if data[-769] != 12:
        fail(f"{name} has no palette trailer")
    return list(data[-768:])

dw, dh, depths, _ = indices(depth_name)
tw, th, texture, _ = indices(texture_name)
texture_palette = trailer_palette(texture_name)
width, height, pixels, capture = indices(capture_name)

# The settings: the defaults, then the options as given.
with_border = "N" not in options
inverted = "I" in options
given_width = None
z_factor = 16
zero_colour = None
for option in options:
    if option.startswith("F:"):
        z_factor = int(option[2:])
    if option.startswith("D:"):
        zero_colour = int(option[2:])
    if option.startswith("W:"):
        given_width = int(option[2:])
zero_offset = zero_colour // z_factor if zero_colour is not None else (256 // z_factor) >> 1

# The pattern width: given, or the texture's, narrowed to fit 640 x 480.
w = given_width or tw
if with_border:
    if dw <= 640 and 3 * w > 640 - dw:
        w = (640 - dw) // 3
    if dh <= 480 and 2 * w > 480 - dh:
        w = (480 - dh) // 2
    expected_size = (3 * w + dw, 2 * w + dh)
else:
    if dw <= 640 and w + dw > 640:
        w = 640 - dw
    expected_size = (w + dw, dh)
if (width, height) != expected_size:
    fail(f"size {width} x {height}, expected {expected_size}")
if identified.split() != ["PCX", str(width), str(height)]:
    fail(f"identify says {identified!r}")

header = open(capture_name, "rb").read()[:128]
fields = struct.unpack("<BBBBHHHHHH", header[:16])
if fields != (10, 5, 1, 8, 0, 0, width - 1, height - 1, 640, 480):
    fail(f"header fields {fields}")
if (header[65], struct.unpack("<HHHH", header[66:74])) != (1, (width + width % 2, 0, 640, 480)):
    fail("header fields after the colour map")

def separation(d):
    level = d // z_factor
    return w - zero_offset + level if inverted else w + zero_offset - level

start_x, start_y = (2 * w, w) if with_border else (w, 0)
separations = set()
for y in range(height):
    row = pixels[y]
    for x in range(width):
        if x < w:
            expected = texture[y % th][x % tw]
            what = "strip"
        elif start_x <= x < start_x + dw and start_y <= y < start_y + dh:
            s = separation(depths[y - start_y][x - start_x])
            separations.add(s)
            expected = row[x - s] if x >= s else 0
            what = "picture"
        else:
            expected = row[x - w]
            what = "border"
        if row[x] != expected:
            fail(f"{what} pixel {x},{y} is {row[x]}, expected {expected}")
if len(separations) < 10:
    fail(f"the depth map gave only {len(separations)} separations")

palette = capture.getpalette()[:768]
if palette != [(c >> 2) << 2 for c in texture_palette]:
    fail("palette differs from the texture's")

# netpbm's reading of the capture: every pixel the palette colour of its index.
ppm = open(ppm_name, "rb").read()
magic, ppm_width, ppm_height, maximum = ppm.split(maxsplit=4)[:4]
if (magic, int(ppm_width), int(ppm_height), int(maximum)) != (b"P6", width, height, 255):
    fail("pcxtoppm gave another size")
rgb = ppm[-width * height * 3:]
for y in range(height):
    for x in range(width):
        i = 3 * (y * width + x)
        p = pixels[y][x]
        if tuple(rgb[i:i + 3]) != tuple(palette[3 * p:3 * p + 3]):
            fail(f"pcxtoppm pixel {x},{y} is {tuple(rgb[i:i + 3])}")
print(f"ok: {capture_name} {width} x {height}, W {w}, {len(separations)} separations")
EOF
}

run_case() {
  local depth=$1 texture=$2
  shift 2
  rm -f OUT.PCX
  local status=0
  env -u DISPLAY -u WAYLAND_DISPLAY setsid --wait "$kaldrix" "$depth" "T:$texture" P:OUT.PCX \
    M:640x480 "$@" </dev/null >run.log 2>&1 || status=$?
  if [ "$status" -ne 0 ]; then
    echo "kaldrix $depth T:$texture $* ended with $status:" >&2
    cat run.log >&2
    exit 1
  fi
  pcxtoppm OUT.PCX >out.ppm
  check OUT.PCX "$depth" "$texture" out.ppm "$(identify -format '%m %w %h' OUT.PCX)" "$@"
}

for writer in PIL IM NB; do
  run_case "${writer}_DEPTH.PCX" "${writer}_TEX.PCX"
done
run_case NB_DEPTH.PCX PIL_TEX.PCX N I F:8 D:100
run_case IM_DEPTH.PCX NB_TEX.PCX W:70
