#!/usr/bin/env bash
# Without a display the picture is drawn off-screen; the terminal must not sit there blank while
# the program waits for the key that saves it. P saves, and the title box returns.
set -euo pipefail
bin=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
examples="$here/../../examples"
work=$(mktemp -d)
socket="kaldrix-notice-$$"
cleanup() {
  tmux -L "$socket" kill-server 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
export LC_ALL=C.UTF-8
cp "$examples/SHAPES.PCX" "$work/"

tmux -L "$socket" new-session -d -x 80 -y 25 -s run \
  "cd '$work' && env -u DISPLAY -u WAYLAND_DISPLAY '$bin' shapes; echo EXIT=\$?; sleep 60"
screen() { tmux -L "$socket" capture-pane -p -t run; }
wait_for() {  # text
  for _ in $(seq 100); do
    screen | grep -qF -- "$1" && return 0
    sleep 0.1
  done
  echo "FAIL: never saw '$1' in:" >&2
  screen >&2
  return 1
}

wait_for "picture is drawn off-screen: no display could be opened."
wait_for "Press P to save it as a PCX file, or any other key to end without saving."
[ ! -e "$work/KAL00000.PCX" ] || { echo "FAIL: saved before the key" >&2; exit 1; }
tmux -L "$socket" send-keys -t run p
wait_for "EXIT=0"
screen | grep -qF "KALDRIX 1.0b" || { echo "FAIL: no title box at the end" >&2; exit 1; }
[ -s "$work/KAL00000.PCX" ] || { echo "FAIL: P saved nothing" >&2; exit 1; }
