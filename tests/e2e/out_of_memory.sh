#!/usr/bin/env bash
# kaldrix in a real terminal (tmux) under address-space limits from far too small to enough,
# with a PCX drawing and texture, with a PNG drawing that must be scaled down and with a picture
# texture (whose quantiser starts a thread a core, each with its stack): at every limit
# the run either saves the same capture as without one, or ends with a message that says memory
# ran out and a status of its own (never an abort), the terminal's modes as they were and no
# temporary file left.
# $1: the kaldrix binary.
set -uo pipefail
bin=$(realpath "$1")
session=memory
# shellcheck source=support/terminal.sh
. "$(dirname "$0")/support/terminal.sh"
command -v prlimit >/dev/null || { echo "prlimit is not installed" >&2; exit 1; }
# AddressSanitizer reserves terabytes of shadow memory at start, which no such limit allows.
if ldd "$bin" | grep -q libasan; then
  echo "kaldrix is built with AddressSanitizer: address-space limits cannot apply"
  exit 77
fi

examples="${KALDRIX_SOURCE_DIR:-$(dirname "$0")/../..}/examples"
cp "$examples/SHAPES.PCX" "$examples/FINE.PCX" .
/usr/bin/python3 -c '
from PIL import Image
Image.linear_gradient("L").resize((2000, 1500)).save("big.png")
Image.frombytes("RGB", (1024, 768), bytes((i * 7919) % 251 for i in range(1024 * 768 * 3))).save("tex.png")'
"$bin" SHAPES T:FINE P:REF.PCX </dev/null >/dev/null 2>&1 || fail "no capture without a limit"
"$bin" big.png T:FINE M:1280x1024 P:REF.PNG </dev/null >/dev/null 2>&1 || fail "no PNG without a limit"
"$bin" SHAPES T:tex.png P:REFTEX.PCX </dev/null >/dev/null 2>&1 || fail "no texture without a limit"

# Below about 5 MB not even the C library can be mapped.
limits="5 6 8 9 10 12 16 24 32 48 64"
cat > runs.sh <<EOF
for megabytes in $limits; do
  stty -a > before.\$megabytes
  prlimit --as=\$((megabytes * 1000000)) '$bin' SHAPES T:FINE P:OUT\$megabytes.PCX 2>err.\$megabytes
  echo \$? > status.\$megabytes
  stty -a > after.\$megabytes
done
touch finished
EOF
tmux -u -L "$socket" -f tmux.conf new-session -d -x 80 -y 25 -s "$session" \
  "ulimit -c 0; bash runs.sh </dev/null; sleep 60"
for _ in $(seq 600); do [ -e finished ] && break; sleep 0.1; done
[ -e finished ] || { fail "the runs did not end within a minute"; exit 1; }
# The PNG runs without a terminal, so that their screens can be read.
for megabytes in $limits; do
  setsid -w prlimit --as=$((megabytes * 1000000)) "$bin" big.png T:FINE M:1280x1024 \
    P:OUT$megabytes.PNG </dev/null >screen.$megabytes 2>err-png.$megabytes
  echo $? > status-png.$megabytes
done

# status capture reference limit what errors
check_run() {
  case $1 in
    0) cmp -s "$2" "$3" || fail "$5 at $4 MB: the capture differs from the one made without a limit" ;;
    # The import's libraries need room to be mapped, its picture to be decoded.
    1) grep -q 'not enough memory\|failed to map segment' "screen.$4" || fail "$5 at $4 MB: refused, not for memory:
$(cat "screen.$4")" ;;
    12) grep -q '^kaldrix: out of memory (error 12)\.$' "$6" ||
      fail "$5 at $4 MB: status 12 without its message: $(cat "$6")" ;;
    *) fail "$5 at $4 MB: exit status $1: $(cat "$6")" ;;
  esac
}
saved=0
short=0
for megabytes in $limits; do
  read -r pcx_status < "status.$megabytes"
  read -r png_status < "status-png.$megabytes"
  check_run "$pcx_status" "OUT$megabytes.PCX" REF.PCX "$megabytes" "the PCX run" "err.$megabytes"
  check_run "$png_status" "OUT$megabytes.PNG" REF.PNG "$megabytes" "the PNG run" "err-png.$megabytes"
  [ "$pcx_status" = 0 ] && saved=$((saved + 1))
  [ "$pcx_status" = 12 ] && short=$((short + 1))
  cmp -s "before.$megabytes" "after.$megabytes" ||
    fail "at $megabytes MB the terminal's modes differ afterwards: $(diff "before.$megabytes" "after.$megabytes")"
done
# The picture texture where the quantiser's threads would not all fit (about 150 MB on 15 cores):
# the same capture, or a message of ours.
for megabytes in 100 130 150 180 220 250; do
  setsid -w prlimit --as=$((megabytes * 1000000)) "$bin" SHAPES T:tex.png P:TEX$megabytes.PCX \
    </dev/null >screen-tex.$megabytes 2>err-tex.$megabytes
  status=$?
  cp "screen-tex.$megabytes" "screen.tex$megabytes"
  check_run "$status" "TEX$megabytes.PCX" REFTEX.PCX "tex$megabytes" "the texture run" \
    "err-tex.$megabytes"
  ! grep -q libgomp "err-tex.$megabytes" ||
    fail "the texture run at $megabytes MB: $(cat "err-tex.$megabytes")"
done

# Both ends of the range were reached, or the limits no longer test anything.
[ "$saved" -gt 0 ] && [ "$short" -gt 0 ] ||
  fail "the limits $limits gave $saved saved PCX runs and $short short of memory"
[ -z "$(find . -name '.*.tmp')" ] || fail "a temporary file is left: $(find . -name '.*.tmp')"
exit "$failed"
