#!/usr/bin/env bash
# A signal that ends kaldrix or kaldrix-pcx while it writes its output: the hidden temporary file
# beside the output is removed, an older file of the output's name stays byte for byte, and the
# exit status is the signal's. The writer is stopped (SIGSTOP) as soon as its temporary file
# appears, sent the signal and let go on (SIGCONT). Every signal whose default action ends a
# process (support/signals.sh): sent to kaldrix in a real terminal (tmux), where the terminal's
# own handler runs after that of the file services and `stty -g` and `stty -a` are the same
# afterwards as before, and to kaldrix-pcx; SIGTERM and SIGHUP to kaldrix without a terminal, as
# PCX and as PNG. The signals a program ignores (kaldrix: PIPE and XFSZ, kaldrix-pcx: XFSZ, for
# which a write fails with its message instead) leave it to write its whole output and end with
# 0. Last, kaldrix-pcx under a file-size limit: "File too large", nothing left behind.
set -uo pipefail
bin=$(realpath "$1")
converter=$(dirname "$bin")/kaldrix-pcx
session=capture
here=$(dirname "$(realpath "$0")")
# shellcheck source=support/terminal.sh
. "$here/support/terminal.sh"
# shellcheck source=support/signals.sh
. "$here/support/signals.sh"
[ -x "$converter" ] || { echo "missing: $converter" >&2; exit 1; }

# The exit status SIGNAL gives PROGRAM, 0 for a signal it ignores.
expected_status() {  # program signal
  case "$1:$2" in
    kaldrix:PIPE | kaldrix:XFSZ | kaldrix-pcx:XFSZ) echo 0 ;;
    *) signal_status "$2" ;;
  esac
}
# Whether FILE is a whole picture of the size of REFERENCE, as PIL reads them.
same_picture_size() {  # file reference
  /usr/bin/python3 -c '
import sys
from PIL import Image
def size(name):
    with Image.open(name) as picture:
        picture.load()
        return picture.size
sys.exit(size(sys.argv[1]) != size(sys.argv[2]))' "$@" 2>/dev/null
}
# The entries left that are not the old capture and the inputs.
leftovers() {
  ls -A | grep -vxE '(pic|big)\.pcx|CAPTURE\.PCX|noise\.(pgm|pcx)|OUT\.(PCX|PNG)|tmux\.conf|before|after'
}
# Reports what a case left, and removes it so that the next case starts clean.
expect_nothing_left() {  # what
  [ -z "$(leftovers)" ] || fail "$1: left behind: $(leftovers | tr '\n' ' ')"
  leftovers | xargs -r rm -f --
}
# How the output of a run that SIGNAL ended or left alone must be: the old file, or with status
# 0 a whole picture of the size of REFERENCE.
expect_output() {  # what status output reference
  if [ "$2" = 0 ]; then
    same_picture_size "$3" "$4" || fail "$1: $3 is not a whole picture of the size of $4"
  else
    [ "$(cat "$3")" = "the old capture" ] || fail "$1: the old file changed"
  fi
  expect_nothing_left "$1"
}

# Runs WRITER without a terminal, every signal at its default action as from an interactive
# shell, and sends it SIGNAL while it writes the temporary file of OUTPUT over an older file; then
# checks its status and what it left. A try whose output was done before it could be stopped is
# made again, over the old file put back.
signal_writer() {  # signal status output reference program writer...
  local name=$1 status=$2 output=$3 reference=$4 what="SIG$1 to $5, $3" caught=0 pid code
  shift 5
  for _ in $(seq 20); do
    printf 'the old capture' > "$output"
    rm -f ended
    { env --default-signal "$@" </dev/null >/dev/null 2>&1; echo $? > ended; } 2>/dev/null &
    if pid=$(stop_writer "$output" ended); then
      kill "-$name" "$pid"
      kill -CONT "$pid"
      caught=1
    fi
    wait
    [ "$caught" = 1 ] && break
  done
  code=$(cat ended)
  rm -f ended
  [ "$caught" = 1 ] || { fail "$what: never stopped while writing"; return; }
  [ "$code" = "$status" ] || fail "$what: exit status $code, expected $status"
  expect_output "$what" "$status" "$output" "$reference"
}

# 1. kaldrix without a terminal. A drawing that fills most of the 1280 x 1024 screen, so that the
# capture takes a while to write (1.5 MB of PCX).
/usr/bin/python3 -c '
from PIL import Image
drawing = Image.new("P", (1000, 900), 8)
drawing.putpalette([i // 4 for i in range(768)])
drawing.save("big.pcx")'
env -u DISPLAY -u WAYLAND_DISPLAY "$bin" big.pcx M:1280x1024 P:capture.pcx </dev/null >/dev/null
for case in TERM:OUT.PCX HUP:OUT.PCX TERM:OUT.PNG; do
  IFS=: read -r name capture <<<"$case"
  signal_writer "$name" "$(signal_status "$name")" "$capture" CAPTURE.PCX kaldrix \
    env -u DISPLAY -u WAYLAND_DISPLAY "$bin" big.pcx M:1280x1024 "P:$capture"
done

# 2. kaldrix in a terminal, whose modes the terminal's handler puts back once the file services'
# handler has removed the temporary file.
for name in "${ending_signals[@]}"; do
  status=$(expected_status kaldrix "$name")
  caught=0
  for _ in $(seq 20); do
    stop_tmux
    rm -f before after
    printf 'the old capture' > OUT.PCX
    tmux -u -L "$socket" -f tmux.conf new-session -d -x 80 -y 25 -s "$session" \
      "ulimit -c 0; { stty -g; stty -a; } > before; env -u DISPLAY -u WAYLAND_DISPLAY '$bin' \
       big.pcx M:1280x1024 P:OUT; echo EXIT=\$?; { stty -g; stty -a; } > after; sleep 60"
    if pid=$(stop_writer OUT.PCX after); then
      kill "-$name" "$pid"
      kill -CONT "$pid"
      caught=1
    fi
    wait_for 'EXIT=[0-9]' || break
    [ "$caught" = 1 ] && break
  done
  [ "$caught" = 1 ] || { fail "SIG$name in a terminal: never stopped during the capture"; continue; }
  expect_status_and_modes "$status" "SIG$name in a terminal"
  expect_output "SIG$name in a terminal" "$status" OUT.PCX CAPTURE.PCX
done
stop_tmux

# 3. kaldrix-pcx while it writes a 2048 x 2048 depth map of noise, 5 MB of PCX.
/usr/bin/python3 -c '
import random
noise = random.Random(21).randbytes(2048 * 2048)
open("noise.pgm", "wb").write(b"P5 2048 2048 255\n" + noise)'
"$converter" depth noise.pgm noise.pcx
for name in "${ending_signals[@]}"; do
  signal_writer "$name" "$(expected_status kaldrix-pcx "$name")" OUT.PCX noise.pcx kaldrix-pcx \
    "$converter" depth noise.pgm OUT.PCX
done

# 4. kaldrix-pcx under a file-size limit: the write fails as on a full disk, with the reason.
for output in OUT.PCX -; do
  printf 'the old capture' > OUT.PCX
  said=$( (ulimit -f 1024; exec "$converter" depth noise.pgm "$output" 2>&1 >standard.out) )
  code=$?
  expected="kaldrix-pcx: cannot write '$output': File too large"
  [ "$code" = 1 ] || fail "file-size limit, $output: exit status $code, expected 1"
  [ "$said" = "$expected" ] || fail "file-size limit, $output: said '$said', expected '$expected'"
  if [ "$output" = OUT.PCX ]; then
    [ "$(cat OUT.PCX)" = "the old capture" ] || fail "file-size limit: the old file changed"
  fi
  rm -f standard.out
  expect_nothing_left "file-size limit, $output"
done
exit "$failed"
