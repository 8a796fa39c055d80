#!/usr/bin/env bash
# The window's display goes away under a kaldrix started from a real terminal (tmux), its window
# on an X server of its own (Xvfb), while it waits for its last key; the window's title said then
# which keys work. When the server ends, the run goes on off-screen: the terminal says why, the
# key typed there decides, and a line on standard error tells it afterwards. A window that
# another program destroys (xdotool windowclose) is closed, as with Esc. Each time `stty -a` is
# the same afterwards as before, no temporary file is left, and the exit status is the run's.
# Without a controlling terminal, the plain lines on standard output say the same as the terminal.
# $1: the kaldrix binary.
set -uo pipefail
bin=$(realpath "$1")
session=display
# shellcheck source=support/terminal.sh
. "$(dirname "$0")/support/terminal.sh"

grep -q 'libSDL2-2\.0\.so\.0' "$bin" || {
  echo "kaldrix is built without SDL2: no window"
  exit 77
}
for tool in Xvfb xdotool; do
  command -v "$tool" >/dev/null || { echo "$tool is not installed" >&2; exit 1; }
done

server=
stop_xvfb() {
  [ -n "$server" ] || return 0
  kill "$server" 2>/dev/null
  wait "$server" 2>/dev/null
  server=
}
cleanup() {
  stop_xvfb
  tmux -L "$socket" kill-server 2>/dev/null || true
  rm -rf "$work"
}
# The server picks a free display number and writes it once it accepts connections.
start_xvfb() {
  rm -f display.txt
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>display.txt \
    >xvfb.log 2>&1 &
  server=$!
  for _ in $(seq 100); do
    grep -q . display.txt 2>/dev/null && break
    sleep 0.1
  done
  grep -q . display.txt || { fail "Xvfb did not start: $(cat xvfb.log)"; exit 1; }
  display=":$(head -1 display.txt)"
}

# Runs kaldrix with the arguments in a new 80x25 terminal, its window on the X server; the
# terminal's modes are saved before and after, standard error goes to the file err.
start() {
  stop_tmux
  rm -f before after err
  tmux -u -L "$socket" -f tmux.conf new-session -d -x 80 -y 25 -s "$session" \
    "ulimit -c 0; stty -a > before; DISPLAY=$display '$bin' $* 2>err; echo EXIT=\$?; \
     stty -a > after; sleep 60"
}

# The window once the title says the drawing is done: kaldrix waits for its key.
window_after_the_beep() {
  window=$(DISPLAY=$display timeout 30 xdotool search --sync --name '^KALDRIX - done' | head -1)
  [ -n "$window" ] || { fail "$1: no window title said the drawing was done"; return 1; }
  local title
  title=$(DISPLAY=$display xdotool getwindowname "$window")
  [ "$title" = "KALDRIX - done: P saves the picture, any other key leaves" ] ||
    fail "$1: the window's title after the beep is '$title'"
}

expect_end() {  # status what
  expect_status_and_modes "$@" || return
  screen | grep -q 'KALDRIX 1\.0b' || fail "$2: the closing title box is not on the screen"
  [ -z "$(find . -name '.*.tmp')" ] || fail "$2: a temporary file is left: $(find . -name '.*.tmp')"
}

# 1. The X server ends after the beep: the terminal takes over with the reason, and its key
# decides whether the picture is saved.
for key in p x; do
  what="server ended, then $key"
  rm -f KAL*.PCX
  start_xvfb
  start pic.pcx M:640x480
  window_after_the_beep "$what" || continue
  stop_xvfb
  wait_for 'picture is drawn off-screen: the display went away\.$' || continue
  wait_for 'Press P to save it as a PCX file' || continue
  tmux -L "$socket" send-keys -t "$session" "$key"
  expect_end 0 "$what"
  captures=$(find . -maxdepth 1 -name 'KAL*.PCX' | wc -l)
  [ "$captures" -eq "$([ "$key" = p ] && echo 1 || echo 0)" ] || fail "$what: $captures captures"
  [ "$(cat err)" = "kaldrix: the display went away; the run went on off-screen." ] ||
    fail "$what: standard error holds '$(cat err)'"
  stop_tmux
done

# 2. Another program destroys the window after the beep: closed, as with Esc, nothing saved.
rm -f KAL*.PCX
start_xvfb
start pic.pcx M:640x480
if window_after_the_beep "window destroyed"; then
  DISPLAY=$display xdotool windowclose "$window"
  expect_end 0 "window destroyed"
  [ -z "$(find . -maxdepth 1 -name 'KAL*.PCX')" ] || fail "window destroyed: a capture was saved"
  [ ! -s err ] || fail "window destroyed: standard error holds '$(cat err)'"
  [ -z "$(DISPLAY=$display xdotool search --name '^KALDRIX')" ] ||
    fail "window destroyed: a window is still open"
fi
stop_tmux
stop_xvfb

# 3. The same loss in a run without a controlling terminal (started by setsid, as over ssh
# without a terminal): its screens are plain lines on standard output, and after the loss the
# key comes from standard input. The lines say what the terminal says there: the picture is
# drawn off-screen and a key is awaited; the key typed then saves.
what="server ended, plain output"
rm -f KAL*.PCX out.txt err in.fifo
mkfifo in.fifo
start_xvfb
DISPLAY=$display setsid -w "$bin" pic.pcx M:640x480 <in.fifo >out.txt 2>err &
runner=$!
exec 4>in.fifo
if window_after_the_beep "$what"; then
  stop_xvfb
  for _ in $(seq 100); do
    grep -q 'Press P to save it as a PCX file' out.txt && break
    sleep 0.1
  done
  grep -q 'picture is drawn off-screen: the display went away\.$' out.txt ||
    fail "$what: standard output does not say the picture is off-screen: $(cat out.txt)"
  grep -q 'Press P to save it as a PCX file, or any other key to end without saving\.$' out.txt ||
    fail "$what: standard output does not say a key is awaited: $(cat out.txt)"
  printf p >&4
fi
exec 4>&-
wait "$runner"
status=$?
[ "$status" -eq 0 ] || fail "$what: exit status $status"
[ "$(find . -maxdepth 1 -name 'KAL*.PCX' | wc -l)" -eq 1 ] || fail "$what: P saved no capture"
grep -q 'KALDRIX 1\.0b' out.txt || fail "$what: the closing title box is not in the output"
[ "$(cat err)" = "kaldrix: the display went away; the run went on off-screen." ] ||
  fail "$what: standard error holds '$(cat err)'"
stop_xvfb
exit "$failed"
