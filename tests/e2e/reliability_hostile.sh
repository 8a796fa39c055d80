#!/usr/bin/env bash
# Hostile files and a hostile disk for the whole program, without a terminal (as scripts and CI
# run it): every run ends by itself within its time limit, with the exit status and the message
# its rules give and no crash, and no file is lost. Also: when standard input ends, or closes
# while kaldrix waits at a prompt, the run ends instead of waiting.
set -u
bin=$(realpath "$1")
# shellcheck source=support/checks.sh
. "$(dirname "$0")/support/checks.sh"

# run SECONDS ARGS...: no controlling terminal, standard input empty; sets $out and $code.
# Exit status 124 is the time limit, 128 and above a signal (a crash, a sanitizer's abort).
run() {
  local limit=$1
  shift
  out=$(DISPLAY= WAYLAND_DISPLAY= timeout "$limit" setsid -w "$bin" "$@" </dev/null 2>&1)
  code=$?
}
expect() {  # what status [line]
  if [ "$code" -ne "$2" ]; then
    fail "$1: exit status $code, expected $2; output:"
    echo "$out"
  fi
  if [ $# -ge 3 ] && ! grep -qxF -- "$3" <<<"$out"; then
    fail "$1: no line '$3' in:"
    echo "$out"
  fi
}
# The entries of the current directory, hidden ones included.
entries() { ls -A | tr '\n' ' '; }

# The pictures, byte by byte, with the standard library alone: a drawing, and headers that claim
# what the data cannot hold.
/usr/bin/python3 - <<'PY'
import random, struct

def header(width, height, bits=8, manufacturer=10):
    h = bytearray(128)
    h[0], h[1], h[2], h[3] = manufacturer, 5, 1, bits
    struct.pack_into("<HHHH", h, 4, 0, 0, (width - 1) & 0xFFFF, (height - 1) & 0xFFFF)
    h[65] = 1
    struct.pack_into("<H", h, 66, (width + width % 2) & 0xFFFF)
    return bytes(h)

trailer = bytes([12]) + bytes(range(256)) * 3
rows = b"".join(bytes([0xC0 | 50, 100 + y % 50, 0xC0 | 50, 120]) for y in range(60))
open("draw.pcx", "wb").write(header(100, 60) + rows + trailer)
open("huge.pcx", "wb").write(header(65535, 65535) + bytes([0xFF, 9]) * 100 + trailer)
open("short.pcx", "wb").write(header(100, 60) + rows[:40])
random.seed(7)
noise = bytes(random.randrange(256) for _ in range(20000))
open("noise.pcx", "wb").write(header(99, 77) + noise)
open("texture.pcx", "wb").write(header(7, 5) + noise[:90])
# Xmax is 27, the code of Esc, in the ninth byte of the header.
open("esc.pcx", "wb").write(header(28, 20) + bytes([0xC0 | 28, 5]) * 20 + trailer)
open("empty.pcx", "wb").write(b"")
open("bmp.pcx", "wb").write(b"BM" + bytes(200))
PY
mkdir folder.pcx
mkfifo fifo.pcx
ln -s /dev/zero device.pcx
# 4 GiB that take no room: a header of 300 x 200 and then zeros, each of them one pixel.
cp draw.pcx sparse.pcx
/usr/bin/python3 -c '
import struct
with open("sparse.pcx", "r+b") as f:
    f.seek(8); f.write(struct.pack("<HH", 299, 199)); f.seek(66); f.write(struct.pack("<H", 300))'
truncate -s 4G sparse.pcx

unreadable() { echo "Unable to open drawing '$1'..."; }
for name in folder fifo empty bmp missing; do
  upper=$(tr a-z A-Z <<<"$name")
  run 10 "$name"
  expect "$name as drawing" 1 "$(unreadable "$upper.PCX")"
done
run 10 device
expect "a device as drawing" 1 "$(unreadable DEVICE.PCX)"
run 10 huge
expect "65535 x 65535" 1 "The picture is too big for this resolution: use a smaller picture,"
run 10 huge N
expect "65535 x 65535 without border" 1 "a higher resolution, a smaller border, or no border at all."

# Drawings that the program draws as far as they go; the capture is written each time.
for args in "short P:short-out" "noise P:noise-out M:320x200 W:30" "sparse P:sparse-out" \
  "draw T:huge W:30 P:tile-out" "draw T:texture P:texture-out" "draw T:sparse W:20 P:tile2-out"; do
  read -r -a words <<<"$args"
  run 60 "${words[@]}"
  expect "$args" 0
  output=$(tr a-z A-Z <<<"${args#*P:}" | cut -d' ' -f1).PCX
  [ -s "$output" ] || fail "$args: no capture $output"
done

# A disk that fills up during the capture (a file size limit here): the old capture stays as it
# was, no piece of the new one is left, and the status is the error's number (EFBIG, 27).
printf 'the old capture' > OLD.PCX
before=$(entries)
out=$(ulimit -f 8; DISPLAY= timeout 30 setsid -w "$bin" draw P:old M:640x480 </dev/null 2>&1)
code=$?
expect "capture cut short" 27 "Error with file 'OLD.PCX': File too large (error 27)."
[ "$(cat OLD.PCX)" = "the old capture" ] || fail "the old capture was changed"
[ "$(entries)" = "$before" ] || fail "files left behind: $(entries), before: $before"

# A capture into a directory that does not exist.
run 30 draw P:nodir/out
expect "capture in a missing directory" 2 \
  "Error with file 'NODIR/OUT.PCX': No such file or directory (error 2)."
[ "$(entries)" = "$before" ] || fail "files left behind: $(entries), before: $before"

# Standard input that ends: at once (empty), and while kaldrix waits at the prompt (the writer
# closes its end after a second). Either way the wait gets Esc and the run ends with 0.
run 10 draw -X
expect "empty input at the prompt" 0 "Press enter to continue or escape to quit..."
out=$( (sleep 1) | DISPLAY= timeout 10 setsid -w "$bin" draw -X 2>&1)
code=$?
expect "input closed during the prompt" 0 "Error parsing parameter '-X', parameter ignored..."
run 20 draw
expect "empty input after the picture" 0

# Standard input, output and error closed at start: the files the program opens must not take
# their places, or the plain back-end reads a picture's bytes as keys (the 27 in ESC.PCX's header
# an Esc that ends the run before its capture) and writes its screens into whatever file holds
# descriptor 1.
rm -f CLOSED.PCX
out=$(DISPLAY= timeout 20 setsid -w "$bin" draw T:esc P:closed <&- 2>&1)
code=$?
expect "standard input closed" 0
[ -s CLOSED.PCX ] || fail "standard input closed: no capture"
rm -f CLOSED.PCX
DISPLAY= timeout 20 setsid -w "$bin" draw T:esc P:closed <&- >&- 2>&-
code=$?
[ "$code" -eq 0 ] || fail "all three closed: exit status $code"
[ -s CLOSED.PCX ] || fail "all three closed: no capture"
[ "$(head -c 1 CLOSED.PCX | od -An -tu1 | tr -d ' ')" = 10 ] || fail "all three closed: capture spoilt"

# A reader of the screens that goes away (a pipe into a command that has ended): the log is lost,
# the run is not, so Enter at the prompt still leads to the capture and a normal end.
rm -f PIPED.PCX
printf '\r' | DISPLAY= timeout 20 setsid -w "$bin" draw -X P:piped 2>/dev/null | true
code=${PIPESTATUS[1]}
[ "$code" -eq 0 ] || fail "screens into a closed pipe: exit status $code"
[ -s PIPED.PCX ] || fail "screens into a closed pipe: no capture"

[ "$failures" -eq 0 ]
