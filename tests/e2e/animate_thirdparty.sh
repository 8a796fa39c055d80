#!/usr/bin/env bash
# kaldrix-pcx animate: every frame of its APNG, GIF and WebP, as PIL, ImageMagick and webpmux
# decode them, is the still `kaldrix-pcx stereogram` draws of that frame's depth map with the same
# options (fresh noise: frame k with seed S + k; pinned: seed S), with the delays and loop count
# asked; fresh noise changes the pattern from frame to frame and pinned keeps it; a turning model's
# frames reveal the depth maps of its views; words scroll and rise. Limits and failures leave a
# message and no file.
# $1: the kaldrix binary; kaldrix-pcx is built beside it.
set -u
kaldrix=$(realpath "$1")
converter="$(dirname "$kaldrix")/kaldrix-pcx"
python=/usr/bin/python3
# shellcheck source=support/checks.sh
. "$(dirname "$0")/support/checks.sh"
require_tools "$converter" "$python" convert identify webpmux timeout
"$python" -c 'import PIL' || { echo "missing Python PIL for $python" >&2; exit 77; }

# Four depth maps larger than the room beside the border, and two of other sizes.
"$python" - <<'PY'
from PIL import Image, ImageDraw
for k in range(4):
    depth = Image.new("L", (420, 330), 30)
    ImageDraw.Draw(depth).ellipse((80 + 30 * k, 60, 340, 270), fill=90 + 40 * k)
    depth.save("d%03d.png" % k)
for name, size in (("wide.png", (500, 100)), ("tall.png", (100, 300))):
    depth = Image.new("L", size, 30)
    ImageDraw.Draw(depth).rectangle((20, 20, size[0] - 20, size[1] - 20), fill=200)
    depth.save(name)
PY

# stills PREFIX SEED STEP OPTIONS...: the still of each depth map, frame k with SEED + k * STEP.
stills() {
  local prefix=$1 seed=$2 step=$3
  shift 3
  for k in 0 1 2 3; do
    "$converter" stereogram --seed $((seed + k * step)) "$@" "d00$k.png" "$prefix$k.png" ||
      fail "stereogram of d00$k.png"
  done
}

# same_frames TOOL FILE PREFIX COUNT [DURATION LOOP]: the frames as TOOL decodes them are the
# stills PREFIX0.png..., and (PIL) each lasts DURATION ms and the whole plays LOOP times.
same_frames() {
  local tool=$1 file=$2 prefix=$3 count=$4 duration=${5:-} loop=${6:-}
  case $tool in
    magick)
      rm -f im-*.png
      convert "$file" -coalesce im-%d.png 2>/dev/null || { fail "ImageMagick cannot read $file"; return; }
      ;;
  esac
  "$python" - "$tool" "$file" "$prefix" "$count" "$duration" "$loop" <<'PY' || fail "$tool: $file"
import sys
from PIL import Image, ImageChops
tool, name, prefix, count, duration, loop = sys.argv[1:]
count = int(count)
if tool == "pil":
    im = Image.open(name)
    frames = []
    for k in range(im.n_frames):
        im.seek(k)
        frames.append((im.convert("RGB"), im.info.get("duration")))
    if duration and any(round(d) != int(duration) for _, d in frames):
        sys.exit("durations %s, not %s" % ([d for _, d in frames], duration))
    if loop and im.info.get("loop") != int(loop):
        sys.exit("loop %s, not %s" % (im.info.get("loop"), loop))
    frames = [f for f, _ in frames]
else:
    import os
    frames = []
    while os.path.exists("im-%d.png" % len(frames)):
        frames.append(Image.open("im-%d.png" % len(frames)).convert("RGB"))
if len(frames) != count:
    sys.exit("%d frames, not %d" % (len(frames), count))
for k, frame in enumerate(frames):
    still = Image.open("%s%d.png" % (prefix, k)).convert("RGB")
    if frame.size != still.size or ImageChops.difference(frame, still).getbbox():
        sys.exit("frame %d differs from its still" % k)
PY
}

# --- every format, fresh and pinned ---------------------------------------------------------------

stills fresh 11 1
stills pinned 11 0
for format in png gif webp; do
  "$converter" animate --seed 11 --fps 20 --loop 3 'd%03d.png' "fresh.$format" ||
    fail "animate fresh.$format"
  "$converter" animate --seed 11 --pinned --fps 20 --loop 3 d000.png d001.png d002.png d003.png \
    "pinned.$format" || fail "animate pinned.$format"
  # PIL gives a GIF's count as the file holds it: the plays after the first.
  loop=3 && [ "$format" = gif ] && loop=2
  for kind in fresh pinned; do
    same_frames pil "$kind.$format" "$kind" 4 50 $loop
    [ "$format" = png ] || same_frames magick "$kind.$format" "$kind" 4
  done
done
# ImageMagick's own count of the GIF's delays (in hundredths) and plays.
[ "$(identify -format '%T ' fresh.gif)" = "5 5 5 5 " ] || fail "GIF delays: $(identify -format '%T ' fresh.gif)"
identify -verbose fresh.gif | grep -q 'Iterations: 3' || fail "GIF iterations"
info=$(webpmux -info fresh.webp)
grep -q 'Loop Count *: 3' <<<"$info" || fail "webpmux loop count: $info"
grep -q 'Number of frames: 4' <<<"$info" || fail "webpmux frame count: $info"
[ "$(awk '/^ *[0-9]+:/ {print $7}' <<<"$info" | sort -u)" = 50 ] || fail "webpmux durations: $info"
# webpmux's frames are the encoder's rectangles, so the WebP's whole frames are checked through
# PIL and ImageMagick above; the APNG through ImageMagick too where its build reads every frame
# of one (Debian's reads the first only).
rm -f im-*.png
if convert fresh.png -coalesce im-%d.png 2>/dev/null && [ -e im-3.png ]; then
  same_frames magick fresh.png fresh 4
fi

# Fresh noise moves the pattern of the top band (no depth in it) in every frame; pinned keeps it.
"$python" - <<'PY' || fail "the noise from frame to frame"
from PIL import Image, ImageChops
def band(name, k):
    im = Image.open(name); im.seek(k)
    return im.convert("RGB").crop((0, 0, 640, 100))
for k in range(3):
    a, b = band("fresh.png", k), band("fresh.png", k + 1)
    moved = sum(1 for p in ImageChops.difference(a, b).convert("L").getdata() if p)
    if moved < 0.5 * 640 * 100:
        raise SystemExit("fresh frames %d and %d share most of their band" % (k, k + 1))
    if ImageChops.difference(band("pinned.png", k), band("pinned.png", k + 1)).getbbox():
        raise SystemExit("pinned frames %d and %d differ in their band" % (k, k + 1))
PY

# Frames of other sizes take the first frame's layout: every frame the first's size.
"$converter" animate --seed 11 d000.png wide.png tall.png mixed.png || fail "animate of mixed sizes"
"$python" - <<'PY' || fail "frames of mixed sizes"
from PIL import Image, ImageChops
im = Image.open("mixed.png")
sizes = set()
for k in range(im.n_frames):
    im.seek(k)
    sizes.add(im.size)
if im.n_frames != 3 or sizes != {Image.open("fresh0.png").size}:
    raise SystemExit("%d frames of %s" % (im.n_frames, sizes))
first = Image.open("mixed.png").convert("RGB")
if ImageChops.difference(first, Image.open("fresh0.png").convert("RGB")).getbbox():
    raise SystemExit("the first frame is not its still")
PY

# Numbered PNG files: one a frame, numbered from 1.
"$converter" animate --seed 11 'd%03d.png' 'out-%02d.png' || fail "animate out-%02d.png"
for k in 0 1 2 3; do
  "$python" -c "
import sys; from PIL import Image, ImageChops
a = Image.open('out-0$((k + 1)).png').convert('RGB'); b = Image.open('fresh$k.png').convert('RGB')
sys.exit(ImageChops.difference(a, b).getbbox() is not None)" || fail "numbered frame $((k + 1))"
done
[ ! -e out-05.png ] && [ ! -e out-00.png ] || fail "numbered frames beyond the four"

# --- the stereogram's options, per frame -----------------------------------------------------------

"$python" -c "
import random; from PIL import Image
random.seed(5); t = Image.new('RGB', (60, 40))
t.putdata([(random.randrange(256), random.randrange(256), 90) for _ in range(2400)]); t.save('tile.png')"
stills textured 0 0 --texture tile.png --size 500x360
"$converter" animate --texture tile.png --size 500x360 'd%03d.png' textured.gif ||
  fail "animate with a texture"
same_frames pil textured.gif textured 4
stills over 7 1 --oversample 3 --period 80
"$converter" animate --seed 7 --oversample 3 --period 80 'd%03d.png' over.webp ||
  fail "animate oversampled"
same_frames pil over.webp over 4
stills print 7 0 --print 4x3in --dpi 90
"$converter" animate --seed 7 --pinned --print 4x3in --dpi 90 'd%03d.png' print.png ||
  fail "animate a print"
same_frames pil print.png print 4

# --- a model turning ------------------------------------------------------------------------------

# A box with a pyramid off its centre: each view of it has a depth map of its own.
"$python" - <<'PY'
def tri(f, a, b, c):
    f.write("facet normal 0 0 0\nouter loop\n")
    for v in (a, b, c):
        f.write("vertex %g %g %g\n" % v)
    f.write("endloop\nendfacet\n")
v = [(x, y, z) for x in (-1, 1) for y in (-0.5, 0.5) for z in (-0.3, 0.3)]
with open("shape.stl", "w") as f:
    f.write("solid s\n")
    for a, b, c, d in [(0, 1, 3, 2), (4, 6, 7, 5), (0, 4, 5, 1), (2, 3, 7, 6), (0, 2, 6, 4), (1, 5, 7, 3)]:
        tri(f, v[a], v[b], v[c]); tri(f, v[a], v[c], v[d])
    top = [(0, -0.5, 0.3), (1, -0.5, 0.3), (1, 0.5, 0.3), (0, 0.5, 0.3)]
    for i in range(4):
        tri(f, top[i], top[(i + 1) % 4], (0.5, 0, 1.0))
    f.write("endsolid s\n")
PY
"$converter" animate --seed 2 --turn 6 shape.stl turn.png || fail "animate --turn"
for k in 0 1 2 3 4 5; do
  "$converter" depth --yaw $((k * 60)) --size 340x280 shape.stl "view$k.png" &&
    "$converter" stereogram --seed $((2 + k)) "view$k.png" "turn$k.png" || fail "still of view $k"
done
same_frames pil turn.png turn 6
# Each frame's reveal against its view's depth map, where the drawing lies (two periods in, one
# down), over the pixels the reveal trusts.
"$python" - <<'PY' || fail "the turning model's reveal"
from PIL import Image
im = Image.open("turn.png")
for k in range(im.n_frames):
    im.seek(k)
    im.convert("RGB").save("frame%d.png" % k)
PY
for k in 0 1 2 3 4 5; do
  "$converter" reveal "frame$k.png" "revealed$k.png" 2>/dev/null || fail "reveal of frame $k"
done
"$python" - <<'PY' || fail "rank correlation of the reveal"
from PIL import Image
def ranks(values):
    order = sorted(range(len(values)), key=lambda i: values[i])
    result = [0.0] * len(values)
    i = 0
    while i < len(order):
        j = i
        while j < len(order) and values[order[j]] == values[order[i]]:
            j += 1
        for m in range(i, j):
            result[order[m]] = (i + j - 1) / 2
        i = j
    return result
def correlation(a, b):
    ra, rb = ranks(a), ranks(b)
    ma, mb = sum(ra) / len(ra), sum(rb) / len(rb)
    ab = sum((x - ma) * (y - mb) for x, y in zip(ra, rb))
    aa = sum((x - ma) ** 2 for x in ra)
    bb = sum((y - mb) ** 2 for y in rb)
    return ab / (aa * bb) ** 0.5
for k in range(6):
    revealed = Image.open("revealed%d.png" % k).convert("LA").load()
    depth = Image.open("view%d.png" % k).convert("L")
    found, wanted = [], []
    for y in range(0, depth.size[1], 2):
        for x in range(0, depth.size[0], 2):
            level, trusted = revealed[200 + x, 100 + y]
            if trusted:
                found.append(level)
                wanted.append(depth.getpixel((x, y)))
    r = correlation(found, wanted)
    print("frame %d: rank correlation %.4f over %d pixels" % (k, r, len(found)))
    if len(found) < 0.5 * (depth.size[0] // 2) * (depth.size[1] // 2) or r < 0.95:
        raise SystemExit("frame %d: %.4f over %d pixels" % (k, r, len(found)))
PY
# From one angle to another, about x: both ends shown.
"$converter" animate --seed 2 --pinned --turn 3 --axis x --from -30 --to 30 shape.stl tilt.webp ||
  fail "animate --from --to"
for k in 0 1 2; do
  "$converter" depth --pitch $((k * 30 - 30)) --size 340x280 shape.stl "tilt$k-depth.png" &&
    "$converter" stereogram --seed 2 "tilt$k-depth.png" "tilt$k.png" || fail "still of tilt $k"
done
same_frames pil tilt.webp tilt 3

# --- words ----------------------------------------------------------------------------------------

"$converter" depth --text KALDRIX --size 340x280 words.png || fail "depth --text"
"$python" - <<'PY'
from PIL import Image, ImageChops
words = Image.open("words.png").convert("L")
for k in range(4):
    ImageChops.offset(words, -85 * k, 0).save("scroll%d-depth.png" % k)
PY
for k in 0 1 2 3; do
  "$converter" stereogram --seed $((3 + k)) "scroll$k-depth.png" "scroll$k.png" || fail "still scroll $k"
done
"$converter" animate --seed 3 --text KALDRIX --scroll --frames 4 scroll.png || fail "animate --scroll"
same_frames pil scroll.png scroll 4
# Rising: the last frame stands as high as the words' depth map.
"$converter" animate --seed 3 --pinned --text KALDRIX --rise --frames 5 rise.gif || fail "animate --rise"
"$converter" stereogram --seed 3 words.png rise-last.png
"$python" - <<'PY' || fail "the words' rise"
from PIL import Image, ImageChops
im = Image.open("rise.gif")
frames = []
for k in range(im.n_frames):
    im.seek(k)
    frames.append(im.convert("RGB"))
if len(frames) != 5:
    raise SystemExit("%d frames" % len(frames))
if ImageChops.difference(frames[4], Image.open("rise-last.png").convert("RGB")).getbbox():
    raise SystemExit("the last frame is not the words' still")
if any(not ImageChops.difference(frames[k], frames[k + 1]).getbbox() for k in range(4)):
    raise SystemExit("two frames alike: the words did not rise")
PY

# --- a many-frame depth picture keeps its delays and plays ----------------------------------------

convert -delay 7 d000.png -delay 30 d001.png -delay 0 d002.png -loop 2 source.gif
convert source.gif -coalesce source%d-depth.png
for k in 0 1 2; do
  "$converter" stereogram --seed $((4 + k)) "source$k-depth.png" "source$k.png"
done
"$converter" animate --seed 4 source.gif from-gif.webp || fail "animate a GIF"
same_frames pil from-gif.webp source 3
info=$(webpmux -info from-gif.webp)
[ "$(awk '/^ *[0-9]+:/ {printf "%s ", $7}' <<<"$info")" = "70 300 100 " ] ||
  fail "the GIF's delays (a delay of 0 shown for 100 ms): $info"
grep -q 'Loop Count *: 2' <<<"$info" || fail "the GIF's plays: $info"

# --- refusals and failures leave no file ----------------------------------------------------------

# refused STATUS MESSAGE ARGUMENTS...: the run ends with STATUS and MESSAGE, and nothing new is
# left in the directory.
refused() {
  local status=$1 message=$2
  shift 2
  ls -A >../before.txt
  timeout 60 "$converter" animate "$@" >../out.txt 2>../err.txt
  local got=$?
  [ "$got" = "$status" ] || fail "animate $*: exit $got, not $status"
  grep -q -i -- "$message" ../err.txt || fail "animate $*: said $(cat ../err.txt)"
  ls -A | diff ../before.txt - >/dev/null || fail "animate $*: left $(ls -A | diff ../before.txt -)"
}
mkdir files && cd files || exit 1
refused 2 "more than 256 colours" --oversample 2 '../d%03d.png' over.gif
refused 2 "no .png, .gif, .webp" '../d%03d.png' out.jpg
refused 2 "for a model" --turn 4 '../d%03d.png' out.png
refused 2 "a model turns in --turn" ../shape.stl out.png
refused 2 "with --scroll or --rise" --text HI out.png
refused 2 "exclude each other" --text HI --scroll --rise out.png
refused 2 "from 1 to 1000" --turn 1001 ../shape.stl out.png
refused 1 "no file of the pattern" 'missing%03d.png' out.png
cp ../d000.png broken000.png
cp ../d001.png broken001.png
head -c 300 ../d002.png >broken002.png
refused 1 "broken002.png" --seed 1 'broken%03d.png' out.webp
refused 1 "broken002.png" --seed 1 'broken%03d.png' 'out-%03d.png'
# A pattern of 1001 files, and a GIF of 10,000 frames: refused at once.
mkdir many && for k in $(seq 0 1000); do ln -s ../../d000.png "many/f$k.png"; done
refused 2 "more than the 1000 frames" 'many/f%d.png' out.png
"$python" - <<'PY'
from PIL import Image
frames = [Image.new("L", (4, 4), k % 256) for k in range(10000)]
frames[0].save("many.gif", save_all=True, append_images=frames[1:], duration=20)
PY
refused 1 "frames" many.gif out.png
# Frames of noise that LZW hardly shrinks: the GIF passes 96 MiB before its last frame.
refused 1 "larger than the 96 MiB allowed" --seed 1 --size 1600x1200 --turn 1000 ../shape.stl big.gif
# A picture that declares 100000 x 100000 pixels in a few bytes.
"$python" - <<'PY'
import struct, zlib
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
with open("bomb.png", "wb") as f:
    f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 100000, 100000, 8, 0, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(b"\0" * 100001)) + chunk(b"IEND", b""))
PY
refused 1 "bomb.png" bomb.png out.png

cd .. || exit 1

# Interrupted: no file, no temporary name left.
# Job control on, so that the run in the background takes Ctrl-C's signal as in a terminal.
mkdir stop && (
  cd stop || exit 1
  set -m
  "$converter" animate --size 1600x1200 --turn 1000 ../shape.stl stopped.webp 2>/dev/null &
  pid=$!
  sleep 0.5
  kill -0 "$pid" 2>/dev/null || echo "FAIL: the run to interrupt ended within half a second"
  kill -INT "$pid"
  wait "$pid"
  status=$?
  [ "$status" -ne 0 ] || echo "FAIL: the interrupted run ended 0"
  [ -z "$(ls -A)" ] || echo "FAIL: the interrupted run left $(ls -A)"
) | grep FAIL && failures=$((failures + 1))

# --- the help -------------------------------------------------------------------------------------

"$converter" animate --help | grep -q -- '--turn N' || fail "animate --help"
"$converter" --help | grep -q 'animate' || fail "kaldrix-pcx --help names animate"

[ "$failures" -eq 0 ] || { echo "$failures failures"; exit 1; }
echo "all animations as their stills"
