#!/usr/bin/env bash
# The help screen as a person sees it: kaldrix without arguments in an 80x25 terminal (tmux), and
# the same screen as plain lines when there is no terminal at all.
set -euo pipefail
bin=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
expected="$here/expected/help_screen.txt"
command -v tmux >/dev/null || { echo "tmux is not installed" >&2; exit 1; }

work=$(mktemp -d)
socket="kaldrix-help-$$"
cleanup() {
  tmux -L "$socket" kill-server 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
export LC_ALL=C.UTF-8

# The rows with their trailing blanks removed, so that the screen compares with a plain capture.
trimmed() { sed -e 's/ *$//' "$1"; }

trimmed "$expected" > "$work/expected"
failed=0
check() {  # description, expected file, actual file
  if ! diff -u "$2" "$3"; then
    echo "FAIL: $1" >&2
    failed=1
  fi
}

# 1. In a terminal. The shell that started kaldrix writes its exit status where the shell's
# prompt would come: right below the help box, on row 23.
printf 'set -g status off\nset -g history-limit 0\n' > "$work/tmux.conf"
tmux -u -L "$socket" -f "$work/tmux.conf" new-session -d -x 80 -y 25 -s help \
  "cd '$work' && '$bin'; echo EXIT=\$?; sleep 60"
for _ in $(seq 100); do
  tmux -L "$socket" capture-pane -p -t help > "$work/screen"
  grep -q '^EXIT=' "$work/screen" && break
  sleep 0.1
done
[ "$(tmux -L "$socket" display -p -t help '#{pane_width}x#{pane_height}')" = 80x25 ] ||
  { echo "FAIL: the pane is not 80x25" >&2; failed=1; }
# capture-pane leaves out the empty rows at the bottom; compare all 25.
for _ in $(seq 25); do echo; done >> "$work/screen"
head -n 25 "$work/screen" | sed -e 's/ *$//' > "$work/terminal"
{ cat "$work/expected"; echo "EXIT=0"; echo; echo; } > "$work/expected-terminal"
check "help screen in the terminal (rows 1-22, exit status on row 23)" \
  "$work/expected-terminal" "$work/terminal"

# 2. Without a terminal: setsid leaves no controlling terminal, standard output is a pipe.
setsid -w bash -c '"$0" </dev/null | cat > "$1"; echo "${PIPESTATUS[0]}" > "$2"' \
  "$bin" "$work/plain" "$work/plain-status"
check "exit status without a terminal" <(echo 0) "$work/plain-status"
check "help screen as plain lines" "$work/expected" "$work/plain"
if grep -q $'\e' "$work/plain"; then
  echo "FAIL: escape codes in the plain output" >&2
  failed=1
fi
exit "$failed"
