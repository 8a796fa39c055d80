#!/usr/bin/env bash
# Every format the import reads, at its limits (4096x4096 pixels, files near the 64 MiB cap):
# noise that no compression packs, every channel and 16 bits where the format has them, the
# heaviest layouts (progressive and CMYK JPEG, JPEG of 100 scans, TIFF of one-row strips and of
# 16x16 tiles, a TIFF of 100000 directories, interlaced PNG, plain-text netpbm), made by PIL,
# ImageMagick, libtiff's and libjpeg's tools and by hand. Each goes through `kaldrix FILE` and
# `kaldrix-pcx depth`, one of each format through `kaldrix-pcx texture` too (whose time is the
# quantiser's, whatever the format, 4 to 15 s for noise of 4096x4096), and each run must be read
# (exit 0) within 256 MiB of resident memory (as /usr/bin/time measures its peak) and end within
# 60 s (a guard against a hang, not a measure of speed). Prints what it measured,
# one run a line. A sanitized build has no such bounds and is skipped (exit 77).
# $1: the kaldrix binary; kaldrix-pcx is built beside it.
set -u
kaldrix=$(realpath "$1")
converter="$(dirname "$kaldrix")/kaldrix-pcx"
python=/usr/bin/python3
time_limit=60
memory_limit_kb=$((256 * 1024))
if ldd "$kaldrix" | grep -qE 'lib(a|ub)san'; then
  echo "a sanitized build: its memory and time are not the program's"
  exit 77
fi
# shellcheck source=support/checks.sh
. "$(dirname "$0")/support/checks.sh"
require_tools "$converter" "$python" /usr/bin/time setsid timeout convert cjpeg tiffcp

"$python" - <<'PY'
import io, os, struct
from PIL import Image, ImageFile

# libjpeg writes a progressive file through PIL's buffer in one piece.
ImageFile.MAXBLOCK = 1 << 27
side = 4096
noise = lambda mode, size=(side, side): Image.frombytes(
    mode, size, os.urandom(size[0] * size[1] * len(Image.new(mode, (1, 1)).getbands())))
rgb = noise("RGB")
grey = noise("L")
rgb.save("noise.png", compress_level=1)
grey.save("noise.pgm")
grey.save("noise_grey.bmp")
rgb.save("noise.bmp")
rgb.save("noise_baseline.jpg", quality=95, subsampling=0)
rgb.save("noise_progressive.jpg", quality=95, progressive=True, subsampling=0)
Image.frombytes("CMYK", (side, side), os.urandom(side * side * 4)).save(
    "noise_cmyk_progressive.jpg", quality=85, progressive=True, subsampling=0)
rgb.save("noise_lossy.webp", quality=100)
grey.convert("RGB").save("noise_grey_lossless.webp", lossless=True, method=0)
# 16 bits, every channel: a smooth picture at 4096x4096 (noise would pass the file cap).
wide = Image.frombytes("I;16", (side, side), bytes(
    b for y in range(side) for b in struct.pack("<H", y * 16) * side))
wide.save("grey16.png")
# Plain-text netpbm: the whole 64 MiB of digits for 4096 x 4096 x 1.
with open("noise_plain.pgm", "wb") as out:
    out.write(b"P2\n4096 4096\n255\n")
    row = b" ".join(b"%d" % v for v in os.urandom(side)) + b"\n"
    for _ in range(side):
        out.write(row)
# A TIFF of 100000 directories, the first a small picture, each pointing to the next.
count, width = 100000, 8
entries = lambda offset, nxt: (struct.pack("<H", 9) + b"".join(
    struct.pack("<HHII", tag, kind, 1, value) for tag, kind, value in
    [(256, 4, width), (257, 4, width), (258, 3, 8), (259, 3, 1), (262, 3, 1), (273, 4, offset),
     (277, 3, 1), (278, 4, width), (279, 4, width * width)]) + struct.pack("<I", nxt))
ifd_size = 2 + 9 * 12 + 4
data_at = 8
first_ifd = data_at + width * width
parts = [b"II*\x00" + struct.pack("<I", first_ifd), bytes(range(width * width))]
for n in range(count):
    at = first_ifd + n * ifd_size
    parts.append(entries(data_at, at + ifd_size if n + 1 < count else 0))
open("directories.tif", "wb").write(b"".join(parts))
rgb.save("noise_rgb.ppm")
PY
[ -s noise.png ] || { echo "the pictures were not made" >&2; exit 1; }
# Other writers: ImageMagick's interlaced PNG, libjpeg's 100-scan progression, libtiff's one-row
# one-row strips (plain, LZW, deflate) and ImageMagick's 16x16 tiles (LZW), a 16-bit RGBA TIFF.
convert noise.png -interlace PNG -quality 10 noise_interlaced.png
# 100 scans: the DC coefficients, then three bands of each component's AC coefficients, each
# first at 9 bits less precision and refined one bit a scan.
awk 'BEGIN {
  print "0,1,2: 0-0, 0, 9;"
  for (k = 8; k >= 0; --k) print "0,1,2: 0-0, " k + 1 ", " k ";"
  split("1-5 6-20 21-63", bands, " ")
  for (c = 0; c < 3; ++c) for (b = 1; b <= 3; ++b) {
    print c ": " bands[b] ", 0, 9;"
    for (k = 8; k >= 0; --k) print c ": " bands[b] ", " k + 1 ", " k ";"
  }
}' >scans.txt
cjpeg -quality 90 -scans scans.txt noise_rgb.ppm >scans_100.jpg ||
  fail "cjpeg did not take the scan script"
convert noise_rgb.ppm -compress None -define tiff:rows-per-strip=1 noise_strips.tif
convert noise.pgm -compress LZW -define tiff:rows-per-strip=1 grey_lzw_strips.tif
tiffcp -c zip -r 1 grey_lzw_strips.tif grey_zip_strips.tif
convert noise_rgb.ppm -compress LZW -define tiff:tile-geometry=16x16 noise_tiles.tif
convert grey16.png -depth 16 -alpha on -channel A -fx 0.5 -compress Zip rgba16.tif 2>/dev/null ||
  convert grey16.png -depth 16 -alpha on -compress Zip rgba16.tif
rm -f noise_rgb.ppm scans.txt

measure() {  # COMMAND...: sets $code, $rss (KiB), $seconds
  env -u DISPLAY -u WAYLAND_DISPLAY setsid --wait timeout "$time_limit" \
    /usr/bin/time -f '%M %e' -o time.txt "$@" </dev/null >stdout.txt 2>stderr.txt
  code=$?
  read -r rss seconds < <(tail -1 time.txt 2>/dev/null) || true
  rss=${rss:-0}
  seconds=${seconds:-?}
}
printf '%-30s %9s %-8s %5s %9s %7s\n' file bytes run exit 'rss KiB' seconds
for file in noise.png noise_interlaced.png grey16.png noise_baseline.jpg noise_progressive.jpg \
  noise_cmyk_progressive.jpg scans_100.jpg noise_lossy.webp noise_grey_lossless.webp \
  noise_strips.tif grey_lzw_strips.tif grey_zip_strips.tif noise_tiles.tif rgba16.tif directories.tif noise.bmp noise_grey.bmp noise.pgm \
  noise_plain.pgm; do
  [ -s "$file" ] || { fail "$file was not made"; continue; }
  bytes=$(stat -c %s "$file")
  runs="kaldrix depth"
  case $file in
    noise.png | noise_cmyk_progressive.jpg | noise_lossy.webp | noise_tiles.tif | noise.bmp | \
      noise_plain.pgm) runs="$runs texture" ;;
  esac
  for run in $runs; do
    rm -f out.pcx
    case $run in
      kaldrix) measure "$kaldrix" "$file" ;;
      *) measure "$converter" "$run" "$file" out.pcx ;;
    esac
    printf '%-30s %9s %-8s %5s %9s %7s\n' "$file" "$bytes" "$run" "$code" "$rss" "$seconds"
    if [ "$code" -eq 124 ]; then
      fail "$run $file: still running after $time_limit s"
    elif [ "$code" -ne 0 ]; then
      fail "$run $file: exit $code: $(tail -n 3 stdout.txt stderr.txt)"
    fi
    [ "$rss" -le "$memory_limit_kb" ] || fail "$run $file: peak resident memory $rss KiB"
  done
done
[ "$failures" -eq 0 ]
