#!/usr/bin/env bash
# The reveal's worst cases within the import's limits, whole-process, without a terminal: a black
# picture 65535 wide, a row of 16384 with the widest range asked for, a row 65535 wide whose
# pattern repeats only after 12000 pixels, the period longer than any separation, a 4096 x 4096
# random-dot stereogram with the most separations tried a pixel, and the largest decoded picture
# (16-bit RGBA, 4096 x 4096). Each run must end by itself, refused with its one line
# ("kaldrix-pcx: ...", exit 1, no output file) or read (exit 0, the report line), within
# 256 MiB of peak resident memory and again under an address-space limit of 300 MiB. The time
# limit only guards against a hang. A sanitized build, whose shadow memory counts in both, is run
# without the memory checks and without the stereogram of 4096 x 4096, the one heavy run.
# $1: the kaldrix binary; kaldrix-pcx is built beside it. Prints what it measured, one run a line.
set -u
kaldrix=$(realpath "$1")
converter="$(dirname "$kaldrix")/kaldrix-pcx"
python=/usr/bin/python3
time_limit=300
memory_limit_kb=$((256 * 1024))
address_limit_kb=$((300 * 1024))
sanitized=0
if ldd "$converter" | grep -qE 'lib(a|ub)san'; then
  sanitized=1
  time_limit=900
fi
# shellcheck source=support/checks.sh
. "$(dirname "$0")/support/checks.sh"
require_tools "$converter" "$python" /usr/bin/time timeout

"$python" - "$sanitized" <<'PY'
import random, struct, sys, zlib

sanitized = sys.argv[1] == "1"

def chunk(kind, data):
    return (struct.pack(">I", len(data)) + kind + data +
            struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))

def png(name, width, height, rows, bits=8, colour=0):
    """A PNG of the rows that `rows` yields (their bytes, filter 0)."""
    packer = zlib.compressobj(6)
    parts = [packer.compress(b"\0" + row) for row in rows]
    parts.append(packer.flush())
    ihdr = struct.pack(">IIBBBBB", width, height, bits, colour, 0, 0, 0)
    with open(name, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) +
                  chunk(b"IDAT", b"".join(parts)) + chunk(b"IEND", b""))

rng = random.Random(21)

def noise(count):
    return bytes(rng.getrandbits(8) for _ in range(count))

def tiled(width, period, size=1):
    """A row of `width` pixels of `size` bytes whose random pixels repeat every `period`."""
    tile = noise(period * size)
    return (tile * (width // period + 1))[:width * size]

def disc_row(width, period, near, span):
    """A random-dot row in which each pixel repeats the one `period` to its left, and inside
    the span `near` pixels less: a disc in front of the far plane."""
    row = bytearray(noise(period)) + bytearray(width - period)
    x = period
    while x < width:
        inside = span[0] <= x < span[1]
        separation = period - near if inside else period
        end = min([e for e in span if e > x] + [width])
        while x < end:
            n = min(end - x, separation)
            row[x:x + n] = row[x - separation:x - separation + n]
            x += n
    return bytes(row)

def disc_stereogram(size, period, near):
    r = size // 3
    for y in range(size):
        dy = y - size // 2
        half = int((r * r - dy * dy) ** 0.5) if abs(dy) < r else 0
        yield disc_row(size, period, near, (size // 2 - half, size // 2 + half))

png("black.png", 65535, 256, (bytes(65535) for _ in range(256)))
png("noise.png", 16384, 1, [noise(16384)])
png("row.png", 65535, 1, [tiled(65535, 12000)])
# 16-bit RGBA, each row its own pattern of period 100.
png("rgba16.png", 4096, 4096, (tiled(4096, 100, 8) for _ in range(4096)), bits=16, colour=6)
if not sanitized:
    png("dots.png", 4096, 4096, disc_stereogram(4096, 512, 64))
PY

# run NAME STATUS TEXT ARGUMENTS...: kaldrix-pcx reveal ARGUMENTS out.png must end with STATUS,
# its first line holding TEXT, within the memory bounds.
run() {
  local name=$1 status=$2 text=$3
  shift 3
  rm -f out.png
  timeout "$time_limit" /usr/bin/time -o time.txt -f '%M %e' \
    "$converter" reveal "$@" out.png >stdout.txt 2>stderr.txt
  local got=$? line
  line=$(head -1 stderr.txt)
  read -r peak seconds < <(tail -1 time.txt)
  echo "$name: exit $got, ${peak} KiB, ${seconds} s: $line"
  [ "$got" = "$status" ] || fail "$name: exit $got, not $status"
  [[ "$line" == *"$text"* ]] || fail "$name: '$line' does not say '$text'"
  if [ "$status" = 0 ]; then
    [ -s out.png ] || fail "$name: no output"
  else
    [ -e out.png ] && fail "$name: an output after the refusal"
  fi
  [ "$sanitized" = 1 ] && return
  [ "$peak" -le "$memory_limit_kb" ] || fail "$name: ${peak} KiB of peak resident memory"
  # The same under an address-space limit.
  (ulimit -v "$address_limit_kb" && exec timeout "$time_limit" "$converter" reveal "$@" out.png) \
    >/dev/null 2>&1
  got=$?
  [ "$got" = "$status" ] || fail "$name: exit $got under ulimit -v $address_limit_kb, not $status"
}

run black 1 "repeats at no separation of 8 to 2048 in its first 4096 columns" black.png
run widest-range 1 "a range of 7999 would try 15999 separations a pixel; at most 257" \
  --period 8000 --range 7999 noise.png
# Noise at a period given matches nothing clearly: --force reads it, as the bounds are the point.
run wide-range 0 "period W = 8000 (given), separations 7872 to 8128 tried" \
  --force --period 8000 --range 128 noise.png
run long-row 1 "'row.png' repeats at no separation of 8 to 2048" row.png
run long-period 0 "separations 11872 to 12128 tried (the most a pixel, W/4 being wider)" \
  --force --period 12000 row.png
run beyond-16-bits 1 "a period of 40000 is longer than the longest separation measured" \
  --period 40000 row.png
run rgba16 0 "period W = 100 (found), separations 75 to 125 tried" rgba16.png
if [ "$sanitized" = 0 ]; then
  run dots 0 "period W = 512 (found), separations 384 to 640 tried" dots.png
fi
[ "$failures" = 0 ] || exit 1
