#!/usr/bin/env bash
# kaldrix reads the pictures other tools write, straight: for every format (PNG, JPEG, WebP,
# TIFF, BMP, netpbm, GIF, TGA), grey and colour, 8 and 16 bits, from PIL, ImageMagick, netpbm and the
# formats' own tools, the capture made from the picture equals byte for byte the capture made
# from the PCX that `kaldrix-pcx depth` writes of it; where the format is lossless, that PCX holds
# the picture's grey levels. A picture too big for the mode is fitted and drawn; a PCX that big
# is still refused. A texture picture draws as the PCX `kaldrix-pcx texture` makes of it. A
# capture named .png is the PCX capture's pixels and palette, as PIL and ImageMagick read it. A
# GIF or TGA gives the capture of its PNG twin; of an animated GIF the first frame is drawn, and
# a line on the last screen says how many frames were left out.
# $1: the kaldrix binary; kaldrix-pcx is built beside it. Runs headless.
set -euo pipefail
kaldrix=$(realpath "$1")
converter="$(dirname "$kaldrix")/kaldrix-pcx"
python=/usr/bin/python3
for tool in "$converter" "$python" convert cjpeg cwebp tiffcp pamdepth pnmtoplainpnm pamtopam \
  setsid cmp; do
  command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# The depth map: an odd size, a raised square, a pyramid and a ramp over every level; grey at 8
# and 16 bits and as colour (each grey as R = G = B, so that its luminance is exact). The texture
# is tiled, so that no noise differs between two runs.
"$python" - <<'EOF'
from PIL import Image
w, h = 201, 151
def depth(x, y):
    if 60 <= x < 140 and 40 <= y < 110:
        return 200
    if y >= 130:
        return (x * 255) // 200
    return max(0, 120 - abs(x - 100) - abs(y - 75))
levels = [depth(x, y) for y in range(h) for x in range(w)]
grey = Image.new("L", (w, h)); grey.putdata(levels)
grey.save("grey8.png"); grey.save("grey8.pgm"); grey.save("grey8.tif"); grey.save("grey8.bmp")
grey.save("grey8.webp", lossless=True)
rgb = grey.convert("RGB")
rgb.save("rgb8.png"); rgb.save("rgb8.ppm"); rgb.save("rgb8.tif", compression="tiff_lzw")
rgb.save("rgb8.bmp"); rgb.save("rgb8.webp", lossless=True)
rgba = rgb.convert("RGBA"); rgba.save("rgba8.png"); rgba.save("rgba8.tif")
# 16 bits: level * 257 + a low part that rounding must ignore (below 128 keeps the level).
wide = Image.new("I;16", (w, h)); wide.putdata([min(65535, v * 257 + v % 100) for v in levels])
wide.save("grey16.png"); wide.save("grey16.tif")
grey.save("pil_grey.gif"); rgb.save("pil_rgb.gif"); grey.save("pil_interlaced.gif", interlace=True)
grey.save("pil_grey.tga"); rgb.save("pil_rgb.tga"); rgba.save("pil_rgba_rle.tga", rle=True)
grey.save("pil_grey_rle.tga", rle=True)
# Three frames, the first the depth map.
grey.save("pil_anim.gif", save_all=True,
          append_images=[Image.new("L", (w, h), 40), Image.new("L", (w, h), 90)])
grey.save("pil_anim.png", save_all=True,
          append_images=[Image.new("L", (w, h), 40), Image.new("L", (w, h), 90)])
grey.save("pil_pages.tif", save_all=True, append_images=[Image.new("L", (w, h), 40)])
open("expected.txt", "w").write(" ".join(map(str, levels)))
tex = Image.new("RGB", (45, 33))
tex.putdata([((x * 37) % 256, (y * 91) % 256, (x * y) % 256) for y in range(33) for x in range(45)])
tex.save("tex.png"); tex.save("tex.tga")
big = Image.new("L", (1600, 1200)); big.putdata([(x // 8 + y // 8) % 256 for y in range(1200) for x in range(1600)])
big.save("big.png")
EOF
"$converter" texture tex.png TEX.PCX

# Other writers of the same pictures.
convert grey8.png -interlace PNG im_interlaced.png
convert grey16.png -depth 16 im_grey16.png
convert rgb8.png -depth 16 im_rgb16.png
convert grey8.png -depth 16 -define tiff:alpha=unassociated im_grey16.tif
convert rgb8.png -compress Zip im_zip.tif
convert rgb8.png BMP3:im_bmp3.bmp
# ImageMagick reduces the levels of a palette BMP and codes it run-length: read like PIL reads it.
convert grey8.png -type Palette BMP3:im_rle.bmp
convert grey8.png im_grey.gif
convert rgb8.png -interlace GIF im_interlaced.gif
convert grey8.png im_grey.tga
convert rgb8.png -compress RLE im_rle.tga
convert rgb8.png -define tga:origin=top-left im_top.tga 2>/dev/null || convert rgb8.png im_top.tga
tiffcp -c lzw grey8.tif tc_lzw.tif
tiffcp -c zip grey16.tif tc_zip16.tif
pamdepth 65535 grey8.pgm >nb_grey16.pgm 2>/dev/null
pnmtoplainpnm grey8.pgm >nb_plain.pgm
pnmtoplainpnm rgb8.ppm >nb_plain.ppm
pamtopam <rgb8.ppm >nb_rgb.pam
cwebp -quiet -lossless rgb8.png -o cw_lossless.webp
# Lossy ones: the PCX of the decoded picture is whatever the decoder gives; the two routes must
# still agree.
cjpeg -quality 90 rgb8.ppm >cj_baseline.jpg
cjpeg -quality 90 -progressive rgb8.ppm >cj_progressive.jpg
cjpeg -quality 90 -grayscale grey8.pgm >cj_grey.jpg
convert rgb8.png -colorspace CMYK -quality 95 im_cmyk.jpg
cwebp -quiet -q 90 rgb8.png -o cw_lossy.webp
"$python" -c 'from PIL import Image; Image.open("rgb8.png").save("pil.jpg", quality=92)'

run() {  # kaldrix headless with the given arguments; fails on a non-zero exit
  env -u DISPLAY -u WAYLAND_DISPLAY setsid --wait "$kaldrix" "$@" </dev/null >run.log 2>&1 || {
    echo "kaldrix $* failed:" >&2
    cat run.log >&2
    exit 1
  }
}

# Checks that a PCX's indices are the expected levels.
levels_are() {
  "$python" - "$1" <<'EOF'
import sys
from PIL import Image
got = list(Image.open(sys.argv[1]).getdata())
want = list(map(int, open("expected.txt").read().split()))
if got != want:
    bad = sum(1 for a, b in zip(got, want) if a != b)
    sys.exit(f"{sys.argv[1]}: {bad} levels differ")
EOF
}

lossless=(grey8.png grey8.pgm grey8.tif grey8.bmp grey8.webp rgb8.png rgb8.ppm rgb8.tif rgb8.bmp
  rgb8.webp rgba8.png rgba8.tif grey16.png grey16.tif im_interlaced.png im_grey16.png
  im_rgb16.png im_grey16.tif im_zip.tif im_bmp3.bmp tc_lzw.tif tc_zip16.tif
  nb_grey16.pgm nb_plain.pgm nb_plain.ppm nb_rgb.pam cw_lossless.webp)
gif_and_tga=(pil_grey.gif pil_rgb.gif pil_interlaced.gif pil_grey.tga pil_rgb.tga pil_rgba_rle.tga
  pil_grey_rle.tga im_grey.gif im_interlaced.gif im_grey.tga im_rle.tga im_top.tga)
# ImageMagick's GIF and TGA writers change some levels of a grey picture (PIL reads the same
# levels from them as the import): those are compared with their twins only.
lossless+=(pil_grey.gif pil_rgb.gif pil_interlaced.gif pil_grey.tga pil_rgb.tga pil_rgba_rle.tga
  pil_grey_rle.tga)
lossy=(cj_baseline.jpg cj_progressive.jpg cj_grey.jpg im_cmyk.jpg cw_lossy.webp pil.jpg im_rle.bmp)
for picture in "${lossless[@]}" "${lossy[@]}"; do
  rm -f D.PCX A.PCX B.PCX
  "$converter" depth "$picture" D.PCX
  run D.PCX T:TEX.PCX P:A.PCX
  run "$picture" T:TEX.PCX P:B.PCX
  cmp -s A.PCX B.PCX || { echo "$picture: the captures differ" >&2; exit 1; }
done
for picture in "${lossless[@]}"; do
  "$converter" depth "$picture" D.PCX
  levels_are D.PCX || { echo "in $picture" >&2; exit 1; }
done

# A GIF or TGA gives the capture of its PNG twin (the same pixels as PIL reads them, as PNG); an
# animation its first frame's, with the frames it left out said after the banner (on the last
# screen and in the plain output alike).
for picture in "${gif_and_tga[@]}" pil_anim.gif; do
  "$python" -c 'import sys; from PIL import Image; i = Image.open(sys.argv[1])
i.convert("RGBA" if "A" in i.mode or "transparency" in i.info else "RGB").save("twin.png")' "$picture"
  rm -f A.PCX B.PCX
  run twin.png T:TEX.PCX P:A.PCX
  run "$picture" T:TEX.PCX P:B.PCX
  cmp -s A.PCX B.PCX || { echo "$picture: not the capture of its PNG twin" >&2; exit 1; }
done
grep -qx "Warning: 'PIL_ANIM.GIF' has 2 more frames: kaldrix-pcx animate plays them." run.log || {
  echo "the frames left out are not said:" >&2
  cat run.log >&2
  exit 1
}
if grep -q "Warning" <(run pil_grey.gif T:TEX.PCX P:B.PCX; cat run.log); then
  echo "a still GIF is said to have frames left out" >&2
  exit 1
fi
# APNG, animated WebP and TIFF pages alike: the first frame drawn, the others said.
convert -size 201x151 xc:gray40 other.png
img2webp -lossless grey8.png other.png -o im_anim.webp
for case in "pil_anim.png PIL_ANIM.PNG 2 frames" "im_anim.webp IM_ANIM.WEBP 1 frame" \
  "pil_pages.tif PIL_PAGES.TIF 1 page"; do
  set -- $case
  rm -f A.PCX B.PCX
  run grey8.png T:TEX.PCX P:A.PCX
  run "$1" T:TEX.PCX P:B.PCX
  cmp -s A.PCX B.PCX || { echo "$1: not the capture of its first frame" >&2; exit 1; }
  grep -qx "Warning: '$2' has $3 more $4: kaldrix-pcx animate plays them." run.log || {
    echo "$1: the frames left out are not said:" >&2
    cat run.log >&2
    exit 1
  }
done
"$converter" depth pil_anim.gif D.PCX 2>anim.err
grep -qx "kaldrix-pcx: warning: 'pil_anim.gif' has 2 more frames: kaldrix-pcx animate plays them" \
  anim.err || { echo "kaldrix-pcx does not say the frames left out: $(cat anim.err)" >&2; exit 1; }

"$converter" depth im_rle.bmp D.PCX
"$python" - <<'EOF'
from PIL import Image
ours, pils = Image.open("D.PCX").getdata(), Image.open("im_rle.bmp").convert("L").getdata()
assert list(ours) == list(pils), "the run-length coded BMP reads otherwise than PIL reads it"
EOF

# A picture too big for the mode is fitted with the border in force (at 640x480 with the texture's
# 45 pixels, 1600x1200 into 505x390: 505x379); the same picture as PCX is refused.
run big.png T:TEX.PCX P:BIG.PCX
"$python" - <<'EOF'
from PIL import Image
size = Image.open("BIG.PCX").size
assert size == (505 + 3 * 45, 379 + 2 * 45), size
EOF
"$converter" depth big.png BIG_AS.PCX
if env -u DISPLAY setsid --wait "$kaldrix" BIG_AS.PCX </dev/null >refused.log 2>&1; then
  echo "a too-big PCX was drawn" >&2
  exit 1
fi
grep -qx "The picture is too big for this resolution: use a smaller picture," refused.log
grep -qx "a higher resolution, a smaller border, or no border at all." refused.log

# A texture picture draws as the PCX kaldrix-pcx makes of it, and a TGA as its PNG twin.
run grey8.png T:tex.png P:T1.PCX
run grey8.png T:TEX.PCX P:T2.PCX
cmp -s T1.PCX T2.PCX || { echo "the texture picture draws differently" >&2; exit 1; }
run grey8.png T:tex.tga P:T3.PCX
cmp -s T1.PCX T3.PCX || { echo "the TGA texture draws otherwise than its PNG twin" >&2; exit 1; }

# A capture saved as PNG: the PCX capture's pixels and palette, read by PIL and by ImageMagick.
run grey8.png T:TEX.PCX P:OUT.PCX
run grey8.png T:TEX.PCX P:out.png
"$python" - <<'EOF'
from PIL import Image
pcx, png = Image.open("OUT.PCX"), Image.open("OUT.PNG")
assert png.mode == "P", png.mode
assert list(png.getdata()) == list(pcx.getdata()), "pixels differ"
assert png.getpalette()[:768] == pcx.getpalette()[:768], "palettes differ"
EOF
convert OUT.PCX rgb:pcx.rgb
convert OUT.PNG rgb:png.rgb
cmp -s pcx.rgb png.rgb || { echo "ImageMagick sees other colours in the PNG" >&2; exit 1; }
[ -z "$(find . -name '.*.tmp')" ] || { echo "a temporary file was left" >&2; exit 1; }

# Refusals say why, below the program's own line.
printf 'hello' >notes.txt
head -c 300 grey8.png >cut.png
if env -u DISPLAY setsid --wait "$kaldrix" notes.txt </dev/null >why.log 2>&1; then exit 1; fi
grep -q "Unable to open drawing 'NOTES.TXT'..." why.log
# The list of formats wraps on the 80-column screen.
tr '\n' ' ' <why.log |
  grep -qF "It is not a picture KALDRIX reads: PCX, PNG, JPEG, WebP, TIFF, BMP, netpbm, GIF, TGA. "
if env -u DISPLAY setsid --wait "$kaldrix" cut.png </dev/null >why.log 2>&1; then exit 1; fi
grep -q "'CUT.PNG' is not a readable PNG file" why.log
if env -u DISPLAY setsid --wait "$kaldrix" absent.png </dev/null >why.log 2>&1; then exit 1; fi
grep -q "No such file or directory." why.log
echo "import: ${#lossless[@]} lossless and ${#lossy[@]} lossy pictures, fitting, textures, PNG captures"
