#!/usr/bin/env bash
# Hostile pictures of every format the import reads, whole-process, without a terminal: small
# files that decompress or claim to be huge (decompression bombs, sizes that overflow, a chunk of
# 2 GiB, thousands of JPEG scans, a million GIF frames, a 4 GiB sparse file), and files cut short
# or spoilt. Each goes
# through `kaldrix FILE`, `kaldrix-pcx depth FILE out.pcx` and `kaldrix-pcx texture FILE out.pcx`,
# and each run must end by itself within 20 s and 256 MiB of resident memory (as /usr/bin/time
# measures its peak), without a crash or a sanitizer report: refused with its one-line message
# (kaldrix: "Unable to open drawing '...'..." and the reason below it, exit 1; kaldrix-pcx:
# "kaldrix-pcx: ..." on standard error, exit 1, no output file), or read (exit 0) where the
# picture is one within the limits. A sanitized build, whose shadow memory and quarantine count
# in its resident size and whose every access is checked, has no memory bound and 60 s.
# $1: the kaldrix binary; kaldrix-pcx is built beside it. Prints what it measured, one run a line.
set -u
kaldrix=$(realpath "$1")
converter="$(dirname "$kaldrix")/kaldrix-pcx"
source_dir=$(realpath "${KALDRIX_SOURCE_DIR:-$(dirname "$0")/../..}")
python=/usr/bin/python3
time_limit=20
memory_limit_kb=$((256 * 1024))
sanitized=0
if ldd "$kaldrix" | grep -qE 'lib(a|ub)san'; then
  sanitized=1
  time_limit=60
fi
# shellcheck source=support/checks.sh
. "$(dirname "$0")/support/checks.sh"
require_tools "$converter" "$python" /usr/bin/time setsid timeout truncate
# Leaks in the format libraries, not in the program (see the file); the list of those suppressed
# would be a second line on standard error.
export LSAN_OPTIONS="suppressions=$source_dir/tools/lsan-suppressions.txt:print_suppressions=0"

# The pictures, and cases.txt: one line each, "file expectation [words the reason must hold]",
# the expectation "refused", "read" or "either" (spoilt data that the format cannot tell from a
# picture's).
"$python" - <<'PY'
import io, struct, zlib
from PIL import Image

cases = []

def case(name, data, expect="refused", reason=""):
    open(name, "wb").write(data)
    cases.append(f"{name} {expect} {reason}".rstrip())

def saved(picture, fmt, **options):
    out = io.BytesIO()
    picture.save(out, fmt, **options)
    return out.getvalue()

def chunk(kind, data, length=None):
    length = len(data) if length is None else length
    return (struct.pack(">I", length) + kind + data +
            struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))

def png(width, height, bits, colour, rows, interlace=0, extra=b""):
    """A PNG of the given IHDR whose IDAT is `rows` compressed, streaming so that no huge
    buffer is held: `rows` is (the bytes of one row, the number of rows)."""
    row, count = rows
    packer = zlib.compressobj(9)
    block = row * max(1, (1 << 20) // len(row))
    done, parts = 0, []
    while done < count:
        n = min(count - done, len(block) // len(row))
        parts.append(packer.compress(block[:n * len(row)]))
        done += n
    parts.append(packer.flush())
    ihdr = struct.pack(">IIBBBBB", width, height, bits, colour, 0, 0, interlace)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + extra +
            chunk(b"IDAT", b"".join(parts)) + chunk(b"IEND", b""))

# Decompression bombs and sizes beyond the limits, PNG.
case("png_4096_zeros.png", png(4096, 4096, 8, 0, (bytes(4097), 4096)), "read")
case("png_4096_rgba16_zeros.png", png(4096, 4096, 16, 6, (bytes(1 + 4096 * 8), 4096)), "read")
case("png_4097_zeros.png", png(4097, 4096, 8, 0, (bytes(4098), 4096)), "refused", "4097x4096")
case("png_30000.png", png(30000, 30000, 8, 0, (bytes(30001), 64)), "refused", "30000x30000")
case("png_1bit_20000.png", png(20000, 20000, 1, 0, (bytes(2501), 20000)), "refused",
     "20000x20000")
small = png(8, 8, 8, 0, (bytes(9), 8))
ihdr_end = 8 + 25
case("png_idat_2gib.png", small[:ihdr_end] + struct.pack(">I", 0x7FFFFFFF) + b"IDAT" +
     bytes(100))
# Chunks that libpng 1.6.39 would take and clear whole (2 GiB) before reading a byte of them.
for kind in (b"tEXt", b"zTXt", b"iTXt", b"sPLT"):
    case(f"png_{kind.decode()}_2gib.png", small[:ihdr_end] + struct.pack(">I", 0x7FFFFFFF) +
         kind + bytes(100))
packer = zlib.compressobj(9)
profile = b"".join(packer.compress(bytes(1 << 20)) for _ in range(256)) + packer.flush()
case("png_iccp_256mib.png", png(8, 8, 8, 0, (bytes(9), 8),
                                extra=chunk(b"iCCP", b"bomb\x00\x00" + profile)), "either")
# Interlaced, the seven passes' rows of zeros one after another.
adam7 = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2),
         (0, 1, 1, 2)]
passes = sum(-(-(4096 - y) // dy) * (1 + -(-(4096 - x) // dx)) for x, y, dx, dy in adam7)
case("png_4096_interlaced_zeros.png", png(4096, 4096, 8, 0, (b"\x00", passes), interlace=1),
     "read")

# Zeros after the rows in the same deflate stream (16 GiB in 16 MB, 63 GiB in about the file cap),
# which libpng would inflate after the last row to check that the stream ends there. Each 1 MiB
# of zeros after a full flush compresses to the same bytes.
def bombed(width, height, gib, interlace=0):
    need = (passes_bytes(width, height) if interlace else (width + 1) * height)
    packer = zlib.compressobj(9)
    head = packer.compress(bytes(need)) + packer.flush(zlib.Z_FULL_FLUSH)
    block = packer.compress(bytes(1 << 20)) + packer.flush(zlib.Z_FULL_FLUSH)
    total = need + gib * 1024 * (1 << 20)
    adler = ((total % 65521) << 16) | 1  # of zeros only
    stream = head + block * (gib * 1024) + b"\x03\x00" + struct.pack(">I", adler)
    ihdr = struct.pack(">IIBBBBB", width, height, 8, 0, 0, 0, interlace)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + chunk(b"IDAT", stream) +
            chunk(b"IEND", b""))

def passes_bytes(width, height):
    return sum(-(-(height - y) // dy) * (1 + -(-(width - x) // dx))
               for x, y, dx, dy in adam7 if width > x and height > y)

case("png_48_bomb_16gib.png", bombed(48, 48, 16), "read")
case("png_48_interlaced_bomb_16gib.png", bombed(48, 48, 16, interlace=1), "read")
case("png_48_bomb_63gib.png", bombed(48, 48, 63), "read")

# JPEG: sizes in the frame header, a picture whose data stops, thousands of scans.
def jpeg_segments(data):
    """The markers of a JPEG as (marker, bytes of the segment with its entropy-coded data)."""
    i, out = 2, []
    while i < len(data):
        marker = data[i + 1]
        if marker == 0xD9:
            break
        end = i + 2 + struct.unpack_from(">H", data, i + 2)[0]
        if marker == 0xDA:
            while not (data[end] == 0xFF and data[end + 1] != 0 and
                       not 0xD0 <= data[end + 1] <= 0xD7):
                end += 1
        out.append((marker, data[i:end]))
        i = end
    return out

def frame_sized(data, width, height):
    out = bytearray(data)
    at = out.index(b"\xff\xc0") if b"\xff\xc0" in out else out.index(b"\xff\xc2")
    struct.pack_into(">HH", out, at + 5, height, width)
    return bytes(out)

baseline = saved(Image.new("RGB", (16, 16), (90, 140, 200)), "JPEG", quality=50)
case("jpeg_65000.jpg", frame_sized(baseline, 65000, 65000), "refused", "65000x65000")
flat = Image.new("RGB", (4096, 4096), (128, 128, 128))
whole = saved(flat, "JPEG", quality=50)
case("jpeg_4096_data_cut.jpg", whole[:2000])
progressive = saved(flat, "JPEG", quality=50, progressive=True)
segments = jpeg_segments(progressive)
last_scan = [s for m, s in segments if m == 0xDA][-1]
# Progressive CMYK at full resolution: 128 MiB of coefficients, within the memory libjpeg is
# given.
case("jpeg_4096_cmyk_progressive.jpg",
     saved(Image.new("CMYK", (4096, 4096), (10, 80, 160, 20)), "JPEG", quality=90,
           progressive=True, subsampling=0), "read")
case("jpeg_5000_scans.jpg", b"\xff\xd8" + b"".join(s for m, s in segments) +
     last_scan * 5000 + b"\xff\xd9", "refused", "scans")

# TIFF, written tag by tag: a strip that claims 4 GiB, sizes beyond the limits, a deflate bomb.
def tiff(width, height, strip_bytes, data, compression=1, rows_per_strip=None):
    rows_per_strip = height if rows_per_strip is None else rows_per_strip
    entries = [(256, 4, width), (257, 4, height), (258, 3, 8), (259, 3, compression),
               (262, 3, 1), (273, 4, 0), (277, 3, 1), (278, 4, rows_per_strip),
               (279, 4, strip_bytes)]
    ifd_size = 2 + 12 * len(entries) + 4
    start = 8 + ifd_size
    ifd = struct.pack("<H", len(entries))
    for tag, kind, value in entries:
        value = start if tag == 273 else value
        packed = struct.pack("<I", value) if kind == 4 else struct.pack("<HH", value, 0)
        ifd += struct.pack("<HHI", tag, kind, 1) + packed
    return b"II*\x00" + struct.pack("<I", 8) + ifd + struct.pack("<I", 0) + data

case("tiff_strip_4gib.tif", tiff(4000, 4000, 0xFFFFFFF0, bytes(10)))
case("tiff_100000.tif", tiff(100000, 100000, 10, bytes(10)), "refused", "100000x100000")
zeros = zlib.compress(bytes(4096 * 4096), 9)
case("tiff_4096_deflate_zeros.tif", tiff(4096, 4096, len(zeros), zeros, compression=8), "read")
case("tiff_4096_deflate_cut.tif", tiff(4096, 4096, len(zeros), zeros[:200], compression=8))

# WebP: a lossless header of 16384 x 16384, an extended header's canvas of 2^24 x 2^24, a lossy
# frame of 16383 x 16383, each around a picture of a few bytes.
def riff(*chunks):
    body = b"WEBP" + b"".join(k + struct.pack("<I", len(d)) + d + b"\x00" * (len(d) % 2)
                              for k, d in chunks)
    return b"RIFF" + struct.pack("<I", len(body)) + body

lossless = saved(Image.new("RGB", (8, 6), (10, 200, 30)), "WEBP", lossless=True)
vp8l = lossless[20:20 + struct.unpack_from("<I", lossless, 16)[0]]
bits = (16384 - 1) | (16384 - 1) << 14
case("webp_vp8l_16384.webp", riff((b"VP8L", b"\x2f" + struct.pack("<I", bits) + vp8l[5:])),
     "refused", "16384x16384")
canvas = b"\x00\x00\x00\x00" + struct.pack("<I", (1 << 24) - 1)[:3] * 2
case("webp_canvas_2p24.webp", riff((b"VP8X", canvas), (b"VP8L", vp8l)))
lossy = bytearray(saved(Image.new("RGB", (8, 6), (10, 200, 30)), "WEBP", quality=50))
at = lossy.index(b"\x9d\x01\x2a") + 3
struct.pack_into("<HH", lossy, at, 16383, 16383)
case("webp_vp8_16383.webp", bytes(lossy), "refused", "16383x16383")
big_lossy = saved(Image.new("RGB", (4096, 4096), (128, 128, 128)), "WEBP", quality=10)
case("webp_4096_flat.webp", big_lossy, "read")

# BMP: sizes whose product overflows 32 bits or nears 2^62, a height of -2^31, a palette of
# 2^32 - 1 colours.
def bmp(width, height, bits, data=bytes(64), colours=0):
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits, 0, 0, 2835, 2835, colours, 0)
    palette = bytes(4 * 256) if bits == 8 else b""
    offset = 14 + len(info) + len(palette)
    return (b"BM" + struct.pack("<IHHI", offset + len(data), 0, 0, offset) + info + palette +
            data)

case("bmp_65536_square.bmp", bmp(65536, 65536, 32), "refused", "65536x65536")
case("bmp_2p31_square.bmp", bmp(0x7FFFFFFF, 0x7FFFFFFF, 24))
case("bmp_height_minus_2p31.bmp", bmp(1, -0x80000000, 24))
case("bmp_palette_2p32.bmp", bmp(4, 4, 8, bytes(16), colours=0xFFFFFFFF), "either")
case("bmp_4096_cut.bmp", bmp(4096, 4096, 24, bytes(1000)))

# netpbm: headers that promise far more than the file holds or than a picture can be.
case("pgm_60000.pgm", b"P5\n60000 60000\n255\n" + bytes(10), "refused", "60000x60000")
case("pbm_plain_60000.pbm", b"P1\n60000 60000\n" + b"0 1 " * 3, "refused", "60000x60000")
case("pgm_4096_10_bytes.pgm", b"P5\n4096 4096\n255\n" + bytes(10))
case("ppm_width_2p32.ppm", b"P6\n4294967297 1\n255\n" + bytes(10))
case("pgm_maxval_0.pgm", b"P5\n2 2\n0\n" + bytes(4))
case("pgm_maxval_70000.pgm", b"P5\n2 2\n70000\n" + bytes(8))
case("pam_depth_100000.pam", b"P7\nWIDTH 2\nHEIGHT 2\nDEPTH 100000\nMAXVAL 255\nENDHDR\n" +
     bytes(16))
case("pam_bad_keyword.pam", b"P7\nWIDTH 2\nHEIGHT 2\nDEPTH 1\nMAXVALUE 255\nENDHDR\n" +
     bytes(4))

# GIF: a screen or a first frame beyond the limits, a frame of 4096 x 4096 zeros, a million
# empty frames after the first (giflib would keep a descriptor of each), the first frame's data
# cut off.
def gif(screen, frame, lzw=b"\x02\x02\x44\x01\x00", frames=1):
    head = b"GIF89a" + struct.pack("<HHBBB", *screen, 0x80, 0, 0) + b"\x00\x00\x00\xff\xff\xff"
    image = b"\x2c" + struct.pack("<HHHHB", 0, 0, *frame, 0) + lzw
    return head + image * frames + b"\x3b"

case("gif_screen_65535.gif", gif((65535, 65535), (1, 1)), "refused", "65535x65535")
case("gif_frame_30000.gif", gif((1, 1), (30000, 30000)), "refused", "30000x30000")
case("gif_4096_cut_lzw.gif", gif((4096, 4096), (4096, 4096)))
case("gif_4096_zeros.gif", saved(Image.new("L", (4096, 4096)), "GIF"), "read")
case("gif_million_frames.gif", gif((8, 8), (1, 1), frames=1000000), "read")
# TGA: a header beyond the limits, 4096 x 4096 of one run-length packet a row of 128 pixels,
# true colour and grey data that stops.
def tga(kind, width, height, bits, data):
    return struct.pack("<BBBHHBHHHHBB", 0, 0, kind, 0, 0, 0, 0, 0, width, height, bits, 0) + data

case("tga_65535.tga", tga(2, 65535, 65535, 24, bytes(30)), "refused", "65535x65535")
case("tga_4096_rle.tga", tga(10, 4096, 4096, 32, b"\xff\x10\x20\x30\xff" * (4096 * 32)),
     "read")
case("tga_4096_cut.tga", tga(2, 4096, 4096, 24, bytes(1000)), "refused", "ends early")
case("tga_4096_rle_cut.tga", tga(11, 4096, 4096, 8, b"\xff\x80" * 1000), "refused",
     "ends early")

# Every format cut short (at half, and in its header) and spoilt in its middle.
gradient = Image.new("RGB", (64, 48))
gradient.putdata([(x * 4, y * 5, (x * y) % 256) for y in range(48) for x in range(64)])
good = {
    "png": saved(gradient, "PNG"),
    "jpg": saved(gradient, "JPEG", quality=80),
    "progressive.jpg": saved(gradient, "JPEG", quality=80, progressive=True),
    "webp": saved(gradient, "WEBP", quality=80),
    "lossless.webp": saved(gradient, "WEBP", lossless=True),
    "tif": saved(gradient, "TIFF"),
    "lzw.tif": saved(gradient, "TIFF", compression="tiff_lzw"),
    "bmp": saved(gradient, "BMP"),
    "gif": saved(gradient.convert("P"), "GIF"),
    "tga": saved(gradient, "TGA"),
    "rle.tga": saved(gradient, "TGA", rle=True),
    "ppm": saved(gradient, "PPM"),
    "plain.pgm": b"P2\n64 48\n255\n" + " ".join(str(v) for v in
                                                gradient.convert("L").getdata()).encode(),
}
# Spoilt data that no checksum guards may still decode to some picture.
spoilt_either = {"jpg", "progressive.jpg", "webp", "lossless.webp", "tif", "lzw.tif", "bmp",
                 "ppm", "plain.pgm", "gif", "tga", "rle.tga"}
for suffix, data in good.items():
    stem = suffix.replace(".", "_")
    case(f"cut_half_{stem}.{suffix.split('.')[-1]}", data[:len(data) // 2])
    case(f"cut_header_{stem}.{suffix.split('.')[-1]}", data[:14])
    middle = len(data) // 2
    spoilt = data[:middle] + bytes([0x55]) * 32 + data[middle + 32:]
    case(f"spoilt_{stem}.{suffix.split('.')[-1]}", spoilt,
         "either" if suffix in spoilt_either else "refused")

open("cases.txt", "w").write("\n".join(cases) + "\n")
PY
[ -s cases.txt ] || { echo "the pictures were not made" >&2; exit 1; }
# 4 GiB that take no room, after a PNG's signature and header.
head -c 33 png_4096_zeros.png >x.png
truncate -s 4G x.png
echo "x.png refused 4294967296" >>cases.txt

# measure COMMAND...: headless, standard input empty, a session of its own, within the time
# limit; sets $code, $rss (KiB) and $seconds, the output in $output and standard error in $errors.
measure() {
  env -u DISPLAY -u WAYLAND_DISPLAY setsid --wait timeout "$time_limit" \
    /usr/bin/time -f '%M %e' -o time.txt "$@" </dev/null >stdout.txt 2>stderr.txt
  code=$?
  read -r rss seconds < <(tail -1 time.txt 2>/dev/null) || true
  rss=${rss:-0}
  seconds=${seconds:-?}
  output=$(cat stdout.txt)
  errors=$(cat stderr.txt)
}

# The checks every run must pass, whatever its outcome.
check_run() {  # what
  if [ "$code" -eq 124 ]; then
    fail "$1: still running after $time_limit s"
  elif [ "$code" -ge 128 ]; then
    fail "$1: ended by signal $((code - 128))"
  fi
  if grep -qE 'Sanitizer|runtime error:' stdout.txt stderr.txt; then
    fail "$1: sanitizer report:"
    grep -E -A12 'Sanitizer|runtime error:' stderr.txt | head -30
  fi
  if [ "$sanitized" -eq 0 ] && [ "$rss" -gt "$memory_limit_kb" ]; then
    fail "$1: peak resident memory $rss KiB, above $memory_limit_kb KiB"
  fi
}

# The reason kaldrix gives below the line that names the drawing, rejoined where the 80-column
# screen wrapped it.
kaldrix_reason() {
  sed -n "/^Unable to open drawing '/,\$p" <<<"$output" | tail -n +2 | tr -d '\n'
}
kaldrix_refused() {  # file words
  local reason
  reason=$(kaldrix_reason)
  [ "$code" -eq 1 ] && grep -qxF -- "Unable to open drawing '${1^^}'..." <<<"$output" &&
    [[ "$reason" == *. ]] && [[ "$reason" == *"$2"* ]]
}
kaldrix_read() {
  [ "$code" -eq 0 ] && ! grep -q "^Unable to open" <<<"$output"
}
converter_refused() {  # words
  [ "$code" -eq 1 ] && [ -z "$output" ] && [ ! -e out.pcx ] &&
    [ "$(wc -l <stderr.txt)" -eq 1 ] && [[ "$errors" == "kaldrix-pcx: "*"$1"* ]]
}
# Read, with no line on standard error but warnings (a GIF's frames left out).
converter_read() {
  [ "$code" -eq 0 ] && [ -s out.pcx ] && ! grep -qv "^kaldrix-pcx: warning: " stderr.txt
}
# meets EXPECTATION REFUSED-CHECK READ-CHECK [ARGUMENTS OF THE REFUSED CHECK...]
meets() {
  local expectation=$1 refused=$2 read=$3
  shift 3
  case "$expectation" in
    refused) "$refused" "$@" ;;
    read) "$read" ;;
    either) "$refused" "$@" || "$read" ;;
  esac
}
row() {  # file run message
  printf '%-36s %-8s %5s %9s %7s  %s\n' "$1" "$2" "$code" "$rss" "$seconds" "$3"
}

code=exit rss='rss KiB' seconds=seconds row file run message
while read -r file expect words; do
  words=${words:-}
  measure "$kaldrix" "$file"
  check_run "kaldrix $file"
  reason=$(kaldrix_reason)
  row "$file" kaldrix "${reason:-(drawn)}"
  meets "$expect" kaldrix_refused kaldrix_read "$file" "$words" ||
    fail "kaldrix $file: not $expect as it should be (exit $code):$(tail -4 stdout.txt)"
  for verb in depth texture; do
    rm -f out.pcx
    measure "$converter" "$verb" "$file" out.pcx
    check_run "kaldrix-pcx $verb $file"
    row "$file" "$verb" "${errors:-(written)}"
    meets "$expect" converter_refused converter_read "$words" ||
      fail "kaldrix-pcx $verb $file: not $expect as it should be (exit $code): $errors"
  done
done <cases.txt

[ "$failures" -eq 0 ]
