#!/usr/bin/env bash
# kaldrix-pcx's failures as a user meets them: a missing input, a file that is no picture, a
# 24-bit PCX given to `png`, an output directory it may not write, a bad command line. Each gives
# one line on standard error (a usage error adds its usage lines), a non-zero exit status, and
# leaves no output file and no temporary file.
# $1: the kaldrix binary; kaldrix-pcx is built beside it.
set -euo pipefail
converter="$(cd "$(dirname "$1")" && pwd)/kaldrix-pcx"
python=/usr/bin/python3
for tool in "$converter" "$python" convert; do
  command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 1; }
done
work=$(mktemp -d)
trap 'chmod -R u+w "$work"; rm -rf "$work"' EXIT
chmod 755 "$work"
cd "$work"

"$python" -c "
from PIL import Image
import random
rng = random.Random(3)
im = Image.new('RGB', (31, 17))
im.putdata([tuple(rng.randrange(256) for _ in range(3)) for _ in range(31 * 17)])
im.save('picture.png')
Image.new('P', (31, 17), 5).save('good.pcx')
Image.new('L', (70000, 1), 9).save('toowide.png')
# A header of 60000 x 60000 grey pixels over a few bytes of data: refused before its 3.6 GB are
# taken.
import struct, zlib
def chunk(kind, data):
    return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data))
with open('liar.png', 'wb') as out:
    out.write(b'\\x89PNG\\r\\n\\x1a\\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', 60000, 60000, 8, 0, 0, 0, 0))
              + chunk(b'IDAT', zlib.compress(bytes(1000))) + chunk(b'IEND', b''))"
convert picture.png -type TrueColor PCX:truecolour.pcx
printf 'this is no picture\n' > notes.png
head -c 100 picture.png > cut.png
chmod 644 ./*
mkdir locked && chmod 555 locked

# Runs the converter; with locked=1 as a user who cannot write to `locked`: root writes anywhere,
# so a root run drops to the unprivileged "nobody".
locked=0
as_user() {
  if [ "$locked" = 1 ] && [ "$(id -u)" = 0 ]; then
    setpriv --reuid=65534 --regid=65534 --clear-groups "$@"
  else
    "$@"
  fi
}

failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

# expect_failure STATUS OUTPUT EXPECTED-FIRST-LINE ARGUMENTS...
expect_failure() {
  local status=$1 output=$2 expected=$3
  shift 3
  local got=0
  as_user "$converter" "$@" > out.txt 2> err.txt || got=$?
  local lines
  lines=$(wc -l < err.txt)
  [ "$got" = "$status" ] || fail "$*: exit status $got, expected $status"
  [ "$(head -n 1 err.txt)" = "$expected" ] || fail "$*: said '$(head -n 1 err.txt)', expected '$expected'"
  if [ "$status" = 1 ]; then
    [ "$lines" = 1 ] || fail "$*: $lines lines on standard error"
  else
    grep -q '^usage: kaldrix-pcx ' err.txt || fail "$*: no usage line"
  fi
  [ ! -s out.txt ] || fail "$*: wrote on standard output"
  [ ! -e "$output" ] || fail "$*: left $output behind"
}

expect_failure 1 out.pcx "kaldrix-pcx: cannot open 'missing.png': No such file or directory" \
  depth missing.png out.pcx
not_a_picture="kaldrix-pcx: 'notes.png' is not a picture of a format read here: PNG, JPEG, WebP, TIFF, BMP, netpbm, GIF, TGA"
expect_failure 1 out.pcx "$not_a_picture" depth notes.png out.pcx
expect_failure 1 out.pcx "$not_a_picture" texture notes.png out.pcx
expect_failure 1 out.pcx "kaldrix-pcx: 'cut.png' is not a readable PNG file: the file ends early" \
  depth cut.png out.pcx
expect_failure 1 out.pcx \
  "kaldrix-pcx: 'toowide.png' is 70000x1 pixels; at most 65535 a side can be kept" \
  depth toowide.png out.pcx
expect_failure 1 out.pcx \
  "kaldrix-pcx: 'liar.png' is 60000x60000 pixels; at most 16777216 pixels (4096x4096) can be read" \
  depth liar.png out.pcx
expect_failure 1 out.png \
  "kaldrix-pcx: 'truecolour.pcx' is not a 256-colour PCX file (it has 8 bits per pixel in 3 planes)" \
  png truecolour.pcx out.png
expect_failure 1 out.png "kaldrix-pcx: 'picture.png' is not a PCX file" png picture.png out.png
locked=1
expect_failure 1 locked/out.pcx "kaldrix-pcx: cannot create 'locked/out.pcx': Permission denied" \
  depth picture.png locked/out.pcx
expect_failure 1 locked/out.png "kaldrix-pcx: cannot create 'locked/out.png': Permission denied" \
  png good.pcx locked/out.png
locked=0
expect_failure 1 nowhere/out.pcx \
  "kaldrix-pcx: cannot create 'nowhere/out.pcx': No such file or directory" \
  texture picture.png nowhere/out.pcx
expect_failure 2 out.pcx "kaldrix-pcx: missing output file" depth picture.png
expect_failure 2 out.pcx "kaldrix-pcx: unknown option '--width' for texture" \
  texture --width 5 picture.png out.pcx
expect_failure 2 out.pcx "kaldrix-pcx: missing verb: depth, texture, png, reveal or view"

# A failure must not damage an older file of the output's name either.
cp good.pcx keep.pcx
expect_failure 1 none "$not_a_picture" texture notes.png keep.pcx
cmp -s good.pcx keep.pcx || fail "a failed texture run changed keep.pcx"

# Nothing but the files made above: no temporary file was left in either directory.
leftover=$(find . -name '.*' ! -name . | head -n 5)
[ -z "$leftover" ] || fail "temporary files left: $leftover"

[ "$failures" = 0 ] || exit 1
echo "convert errors: ok"
