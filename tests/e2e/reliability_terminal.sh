#!/usr/bin/env bash
# The terminal after an abrupt end, in a real terminal (tmux): every signal whose default action
# ends a process (support/signals.sh; SIGINT sent by kill, since at run time Ctrl-C is a key)
# while kaldrix waits at the continue prompt, and a capture that fails while the graphics mode is
# on. Each time `stty -g` and `stty -a` of the terminal are the same afterwards as before, and the
# exit status tells what ended the run. SIGPIPE and SIGXFSZ, which kaldrix ignores, leave it
# waiting. Names that hold escape sequences act on nothing, in kaldrix and kaldrix-pcx. A
# terminal that goes away under a waiting kaldrix ends it as well.
set -uo pipefail
bin=$(realpath "$1")
session=run
here=$(dirname "$(realpath "$0")")
# shellcheck source=support/terminal.sh
. "$here/support/terminal.sh"
# shellcheck source=support/signals.sh
. "$here/support/signals.sh"
kaldrix_pid() { pgrep -P "$(tmux -L "$socket" display -p -t "$session" '#{pane_pid}')" -x kaldrix; }
# Runs kaldrix with the arguments in a new 80x25 terminal, its modes saved before and after.
start() {
  stop_tmux
  rm -f before after
  tmux -u -L "$socket" -f tmux.conf new-session -d -x 80 -y 25 -s "$session" \
    "ulimit -c 0; { stty -g; stty -a; } > before; env -u DISPLAY -u WAYLAND_DISPLAY '$bin' $*; \
     echo EXIT=\$?; { stty -g; stty -a; } > after; sleep 60"
}
expect_end() {  # status what
  expect_status_and_modes "$@"
  stop_tmux
}

# 1. A signal while kaldrix waits at the prompt: its usual end (128 + its number). A signal that
# kaldrix ignores leaves it waiting there, and Esc then ends the run with 0.
for name in "${ending_signals[@]}"; do
  start pic.pcx -B
  wait_for 'Press enter to continue or escape to quit\.\.\.$' || continue
  pid=$(kaldrix_pid)
  kill "-$name" "$pid"
  status=$(signal_status "$name")
  if [ "$name" = PIPE ] || [ "$name" = XFSZ ]; then
    sleep 0.2
    kill -0 "$pid" 2>/dev/null || fail "SIG$name at the prompt ended kaldrix"
    tmux -L "$socket" send-keys -t "$session" Escape
    status=0
  fi
  expect_end "$status" "SIG$name at the prompt"
done

# 2. A capture that cannot be created while the graphics mode is on: back to the text screen
# with the file and the error named, the error number as exit status.
start pic.pcx P:nodir/out
wait_for "^Error with file 'NODIR/OUT.PCX': No such file or directory (error 2)\.$"
screen | grep -q 'Error occured!' || fail "no error header above the message"
expect_end 2 "failed capture"

# 3. A name that holds the sequence that sets a terminal's title (OSC 2, made by the pane's
# shell): kaldrix shows its bytes as the PC's glyphs (Esc an arrow, BEL a bullet), kaldrix-pcx
# writes them escaped, and the terminal's title stays what it was.
# shellcheck disable=SC2016  # the pane's shell makes the name
name='"$(printf "a\033]2;owned\007.png")"'
start "$name"
wait_for "^Unable to open drawing 'A←]2;OWNED•.PNG'\.\.\.$"
[ "$(tmux -L "$socket" display -p -t "$session" '#{pane_title}')" != OWNED ] ||
  fail "kaldrix: the drawing's name set the terminal's title"
expect_end 1 "a drawing's name with an escape sequence"
converter=$(dirname "$bin")/kaldrix-pcx
tmux -u -L "$socket" -f tmux.conf new-session -d -x 80 -y 25 -s "$session" \
  "'$converter' depth $name out.pcx; echo EXIT=\$?; sleep 60"
wait_for 'EXIT=1'
screen | grep -qxF "kaldrix-pcx: cannot open 'a\\x1b]2;owned\\x07.png': No such file or directory" ||
  { fail "kaldrix-pcx: the name is not shown escaped:"; screen >&2; }
[ "$(tmux -L "$socket" display -p -t "$session" '#{pane_title}')" != owned ] ||
  fail "kaldrix-pcx: the input's name set the terminal's title"
stop_tmux

# 4. The terminal goes away under a kaldrix that waits for a key: it ends instead of waiting or
# spinning on a dead terminal.
start pic.pcx -B
wait_for 'Press enter to continue or escape to quit\.\.\.$'
pid=$(kaldrix_pid)
stop_tmux
for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$pid" 2>/dev/null; then
  fail "kaldrix still runs five seconds after its terminal went away"
  kill -KILL "$pid"
fi
exit "$failed"
