#!/usr/bin/env bash
# kaldrix-pcx with - for standard input and output, as converters take it: the same bytes as
# from and to files, no file named - and no temporary file. An input beyond 64 MiB, endless or a
# 4 GiB sparse file, by name and on standard input, is refused without being read on, and the
# converter stays small meanwhile (its largest resident size, counted by time(1), under 256 MiB).
# An output that cannot be written, a full disk or a pipe whose reader has gone, is one line
# "kaldrix-pcx: cannot write '-': ..." and exit status 1.
# $1: the kaldrix binary; kaldrix-pcx is built beside it.
set -uo pipefail
converter="$(cd "$(dirname "$1")" && pwd)/kaldrix-pcx"
python=/usr/bin/python3
# shellcheck source=support/checks.sh
. "$(dirname "$0")/support/checks.sh"
require_tools "$converter" "$python" /usr/bin/time

"$python" -c '
from PIL import Image
import random
rng = random.Random(5)
im = Image.new("RGB", (31, 17))
im.putdata([tuple(rng.randrange(256) for _ in range(3)) for _ in range(31 * 17)])
im.save("picture.png")
Image.new("P", (30, 20), 7).save("pic.pcx")'
truncate -s 4G big.pcx
mkdir out

# 1. The same bytes through standard input and output as through files.
"$converter" depth picture.png out/depth-file.pcx || fail "depth from a file"
"$converter" depth - out/depth-in.pcx < picture.png || fail "depth - OUT"
"$converter" png pic.pcx out/png-file.png || fail "png to a file"
"$converter" png pic.pcx - > out/png-out.png || fail "png IN -"
"$converter" texture picture.png out/texture-file.pcx || fail "texture from a file"
cat picture.png | "$converter" texture - - > out/texture-both.pcx || fail "texture - -"
for pair in depth-file.pcx:depth-in.pcx png-file.png:png-out.png \
  texture-file.pcx:texture-both.pcx; do
  cmp -s "out/${pair%%:*}" "out/${pair##*:}" || fail "out/${pair##*:} differs from ${pair%%:*}"
done
[ -z "$(ls -A | grep -vxE 'picture\.png|pic\.pcx|big\.pcx|out')" ] ||
  fail "left in the directory: $(ls -A | tr '\n' ' ')"

# 2. Inputs beyond 64 MiB: refused, in a bounded size. A time limit guards against reading on
# for ever.
# expect_refusal WHAT EXPECTED-LINE ARGUMENTS... (standard input already redirected)
expect_refusal() {
  local what=$1 expected=$2
  shift 2
  local code=0
  timeout 120 /usr/bin/time -f %M -o rss.txt "$converter" "$@" > stdout.bin 2> err.txt || code=$?
  [ "$code" = 1 ] || fail "$what: exit status $code, expected 1"
  [ "$(cat err.txt)" = "$expected" ] || fail "$what: said '$(cat err.txt)', expected '$expected'"
  [ ! -s stdout.bin ] || fail "$what: wrote on standard output"
  local rss
  rss=$(tail -n 1 rss.txt)
  [ "$rss" -lt 262144 ] 2>/dev/null || fail "$what: resident size ${rss} KiB"
  rm -f rss.txt stdout.bin err.txt
}
beyond="kaldrix-pcx: '-' goes on beyond 64 MiB; a picture file may have at most 64 MiB"
expect_refusal "endless standard input" "$beyond" depth - out/never.pcx < /dev/zero
expect_refusal "4 GiB on standard input" "$beyond" png - out/never.png < big.pcx
expect_refusal "4 GiB by name" \
  "kaldrix-pcx: 'big.pcx' is 4294967296 bytes; a picture file may have at most 64 MiB" \
  png big.pcx out/never.png < /dev/null
[ ! -e out/never.pcx ] && [ ! -e out/never.png ] || fail "an output of a refused input was left"

# 3. Standard output that cannot take the picture.
code=0
"$converter" png pic.pcx - > /dev/full 2> err.txt || code=$?
[ "$code" = 1 ] || fail "full disk: exit status $code, expected 1"
expected="kaldrix-pcx: cannot write '-': No space left on device"
[ "$(cat err.txt)" = "$expected" ] || fail "full disk: said '$(cat err.txt)', expected '$expected'"
# A pipe whose reading end is closed before the converter starts; the converter gets the default
# action for SIGPIPE, as from a shell.
result=$("$python" -c '
import os, subprocess, sys
reader, writer = os.pipe()
os.close(reader)
run = subprocess.run(sys.argv[1:], stdout=writer, stderr=subprocess.PIPE, restore_signals=True)
print(run.returncode, run.stderr.decode().strip())' "$converter" png pic.pcx -)
expected="1 kaldrix-pcx: cannot write '-': Broken pipe"
[ "$result" = "$expected" ] || fail "closed pipe: '$result', expected '$expected'"
exit $((failures > 0))
