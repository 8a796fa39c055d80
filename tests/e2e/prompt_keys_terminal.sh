#!/usr/bin/env bash
# Keys and terminal modes in a real terminal (tmux): at the continue prompt Ctrl-C and the arrow
# keys are ordinary keys that the prompt ignores, Esc ends the run with exit status 0; a SIGTERM
# while kaldrix waits ends it with the signal's status. Both times the terminal's modes are the
# same afterwards as before (stty -g).
set -euo pipefail
bin=$(realpath "$1")
session=keys
# shellcheck source=support/terminal.sh
. "$(dirname "$0")/support/terminal.sh"
row() { screen | sed -n "${1}p" | sed -e 's/ *$//'; }
# The process id of the kaldrix that runs in the pane.
kaldrix_pid() { cat kaldrix.pid; }

start() {  # runs kaldrix with the arguments given in a new 80x25 terminal
  tmux -u -L "$socket" -f tmux.conf new-session -d -x 80 -y 25 -s "$session" \
    "stty -g > before; sh -c 'echo \$\$ > kaldrix.pid; exec \"\$0\" \"\$@\"' '$bin' $*;
     echo EXIT=\$?; stty -g > after; sleep 60"
}

# 1. Keys at the continue prompt.
start pic.pcx -B
wait_for 'Press enter to continue or escape to quit\.\.\.$'
# "Error occured!" centred in the title box: from column 35, inside the frame's 76 columns.
[ "$(row 3)" = " │$(printf '%32s')Error occured!$(printf '%30s')│" ] || fail "error header: '$(row 3)'"
[ "$(row 6)" = "Error parsing parameter '-B', parameter ignored..." ] || fail "message: '$(row 6)'"
kaldrix=$(kaldrix_pid)
tmux -L "$socket" send-keys -t "$session" C-c Up F1 PageDown
sleep 0.5
kill -0 "$kaldrix" 2>/dev/null || fail "Ctrl-C or an extended key ended the run"
tmux -L "$socket" send-keys -t "$session" Escape
wait_for '^EXIT='
[ "$(row 8)" = "Press enter to continue or escape to quit..." ] || fail "prompt row: '$(row 8)'"
[ "$(row 9)" = "EXIT=0" ] || fail "after Esc the exit status below the prompt is '$(row 9)'"
for _ in $(seq 50); do [ -s after ] && break; sleep 0.1; done
cmp -s before after || fail "terminal modes differ after the run: $(cat before) / $(cat after)"
stop_tmux
rm -f before after kaldrix.pid

# 2. SIGTERM while kaldrix waits at the prompt.
start pic.pcx -B
wait_for 'Press enter to continue or escape to quit\.\.\.$'
kill -TERM "$(kaldrix_pid)"
wait_for '^EXIT='
screen | grep -q '^EXIT=143$' || fail "exit status after SIGTERM: $(screen | grep '^EXIT=')"
for _ in $(seq 50); do [ -s after ] && break; sleep 0.1; done
cmp -s before after || fail "terminal modes differ after SIGTERM: $(cat before) / $(cat after)"
exit "$failed"
