# Sourced by the end-to-end scripts that run kaldrix in a real 80x25 terminal (tmux): a work
# directory (the current one from here on) and a tmux server of their own, both gone at exit, a
# grey test drawing pic.pcx, failures counted in $failed, and waits on the screen of the tmux
# session $session. The sourcing script sets session first.

command -v tmux >/dev/null || { echo "tmux is not installed" >&2; exit 1; }

work=$(mktemp -d)
socket="kaldrix-$session-$$"
cleanup() {
  tmux -L "$socket" kill-server 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
export LC_ALL=C.UTF-8
cd "$work" || exit 1
/usr/bin/python3 -c '
from PIL import Image
picture = Image.new("P", (300, 200), 8)
picture.putpalette([i // 4 for i in range(768)])
picture.save("pic.pcx")'

failed=0
fail() {
  echo "FAIL: $*" >&2
  failed=1
}
printf 'set -g status off\nset -g remain-on-exit on\n' > tmux.conf
screen() { tmux -L "$socket" capture-pane -p -t "$session"; }
# Ends the tmux server and waits until its process is gone: a session started on the same
# socket while it was on its way out would fail with "server exited unexpectedly". A zombie has
# closed all it had; where the reaper is slow (some containers' first process), it stays a zombie
# for seconds.
stop_tmux() {
  local pid
  pid=$(tmux -L "$socket" display -p '#{pid}' 2>/dev/null) || return 0
  tmux -L "$socket" kill-server 2>/dev/null
  for _ in $(seq 100); do
    case $(ps -o stat= -p "$pid") in '' | Z*) return 0 ;; esac
    sleep 0.05
  done
}
wait_for() {  # a line that matches, within ten seconds
  for _ in $(seq 100); do
    screen | grep -q -- "$1" && return 0
    sleep 0.1
  done
  fail "no line matching '$1' on the screen:"
  screen >&2
  return 1
}
# The exit status the pane printed (after EXIT=) once kaldrix has ended, and the terminal's modes
# saved before and after (files before and after) compared. The shell reports a death by SIGINT
# without a line of its own, so EXIT= may follow the prompt's text.
expect_status_and_modes() {  # status what
  wait_for 'EXIT=[0-9]' || return 1
  local status
  status=$(screen | sed -n 's/.*EXIT=\([0-9]*\).*/\1/p')
  [ "$status" = "$1" ] || fail "$2: exit status $status, expected $1"
  for _ in $(seq 50); do [ -s after ] && break; sleep 0.1; done
  if ! cmp -s before after; then
    fail "$2: terminal modes differ afterwards:"
    diff before after >&2
  fi
}
