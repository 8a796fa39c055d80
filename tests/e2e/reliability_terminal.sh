#!/usr/bin/env bash
# The terminal after an abrupt end, in a real terminal (tmux): SIGTERM, SIGHUP, SIGQUIT and
# SIGINT (sent by kill: at run time Ctrl-C is a key) while kaldrix waits at the continue prompt,
# and a capture that fails while the graphics mode is on. Each time `stty -a` of the terminal is
# the same afterwards as before, and the exit status tells what ended the run. A terminal that
# goes away under a waiting kaldrix ends it as well.
set -uo pipefail
bin=$(realpath "$1")
session=run
# shellcheck source=support/terminal.sh
. "$(dirname "$0")/support/terminal.sh"
kaldrix_pid() { pgrep -P "$(tmux -L "$socket" display -p -t "$session" '#{pane_pid}')" -x kaldrix; }
# Runs kaldrix with the arguments in a new 80x25 terminal, its modes saved before and after.
start() {
  stop_tmux
  rm -f before after
  tmux -u -L "$socket" -f tmux.conf new-session -d -x 80 -y 25 -s "$session" \
    "ulimit -c 0; stty -a > before; env -u DISPLAY -u WAYLAND_DISPLAY '$bin' $*; \
     echo EXIT=\$?; stty -a > after; sleep 60"
}
expect_end() {  # status what
  expect_status_and_modes "$@"
  stop_tmux
}

# 1. A signal while kaldrix waits at the prompt: its usual end (128 + its number).
for signal in TERM:143 HUP:129 QUIT:131 INT:130; do
  name=${signal%%:*}
  start pic.pcx -B
  wait_for 'Press enter to continue or escape to quit\.\.\.$' || continue
  kill "-$name" "$(kaldrix_pid)"
  expect_end "${signal##*:}" "SIG$name at the prompt"
done

# 2. A capture that cannot be created while the graphics mode is on: back to the text screen
# with the file and the error named, the error number as exit status.
start pic.pcx P:nodir/out
wait_for "^Error with file 'NODIR/OUT.PCX': No such file or directory (error 2)\.$"
screen | grep -q 'Error occured!' || fail "no error header above the message"
expect_end 2 "failed capture"

# 3. The terminal goes away under a kaldrix that waits for a key: it ends instead of waiting or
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
