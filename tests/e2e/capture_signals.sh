#!/usr/bin/env bash
# A signal that ends kaldrix while it writes its capture: the hidden temporary file beside the
# capture is removed, an older file of the capture's name stays byte for byte, and the exit
# status is the signal's. kaldrix is stopped (SIGSTOP) as soon as its temporary file appears,
# sent the signal and let go on (SIGCONT). Without a terminal for SIGTERM and SIGHUP, as PCX and
# as PNG; in a real terminal (tmux) for SIGTERM and SIGINT, where the terminal's own handler runs
# after that of the file services: `stty -a` is the same afterwards as before.
set -uo pipefail
bin=$(realpath "$1")
session=capture
# shellcheck source=support/terminal.sh
. "$(dirname "$0")/support/terminal.sh"

# Stops the kaldrix that writes the temporary file of NAME, named after its process id, as soon
# as the file appears, and prints that id; fails when the capture was done before it could be
# stopped, or when no temporary file came within a minute (a guard against a hang, not a limit).
stop_writer() {  # NAME
  local deadline=$((SECONDS + 60)) temporary pid
  while [ "$SECONDS" -lt "$deadline" ]; do
    temporary=$(compgen -G ".$1.*.tmp") || continue
    pid=${temporary#".$1."}
    pid=${pid%%.*}
    kill -STOP "$pid" 2>/dev/null || return 1
    if [ -e "$temporary" ]; then
      echo "$pid"
      return 0
    fi
    kill -CONT "$pid"
    return 1
  done
  return 1
}

# The entries left that are not the old capture and the drawing.
leftovers() { ls -A | grep -vxE 'pic\.pcx|OUT\.(PCX|PNG)|tmux\.conf|before|after'; }
# Reports what a case left, and removes it so that the next case starts clean.
expect_nothing_left() {  # what
  [ -z "$(leftovers)" ] || fail "$1: left behind: $(leftovers | tr '\n' ' ')"
  leftovers | xargs -r rm -f --
}

# 1. No terminal: the default action of the signal ends the run. A try whose capture was done
# before it could be stopped is made again, over the old file put back.
for case in TERM:143:OUT.PCX HUP:129:OUT.PCX TERM:143:OUT.PNG; do
  IFS=: read -r name status capture <<<"$case"
  caught=0
  for _ in $(seq 20); do
    printf 'the old capture' > "$capture"
    env -u DISPLAY -u WAYLAND_DISPLAY "$bin" pic.pcx M:1280x1024 "P:$capture" </dev/null \
      >/dev/null 2>&1 &
    job=$!
    if pid=$(stop_writer "$capture"); then
      kill "-$name" "$pid"
      kill -CONT "$pid"
      caught=1
    fi
    { wait "$job"; } 2>/dev/null  # without the shell's word on how the job ended
    code=$?
    [ "$caught" = 1 ] && break
  done
  [ "$caught" = 1 ] || { fail "SIG$name, $capture: never stopped during the capture"; continue; }
  [ "$code" = "$status" ] || fail "SIG$name, $capture: exit status $code, expected $status"
  [ "$(cat "$capture")" = "the old capture" ] || fail "SIG$name, $capture: the old file changed"
  expect_nothing_left "SIG$name, $capture"
done

# 2. In a terminal, whose modes the terminal's handler puts back once the file services' handler
# has removed the temporary file.
for case in TERM:143 INT:130; do
  IFS=: read -r name status <<<"$case"
  caught=0
  for _ in $(seq 20); do
    stop_tmux
    rm -f before after
    printf 'the old capture' > OUT.PCX
    tmux -u -L "$socket" -f tmux.conf new-session -d -x 80 -y 25 -s "$session" \
      "ulimit -c 0; stty -a > before; env -u DISPLAY -u WAYLAND_DISPLAY '$bin' pic.pcx \
       M:1280x1024 P:OUT; echo EXIT=\$?; stty -a > after; sleep 60"
    if pid=$(stop_writer OUT.PCX); then
      kill "-$name" "$pid"
      kill -CONT "$pid"
      caught=1
    fi
    wait_for 'EXIT=[0-9]' || break
    [ "$caught" = 1 ] && break
  done
  [ "$caught" = 1 ] || { fail "SIG$name in a terminal: never stopped during the capture"; continue; }
  code=$(screen | sed -n 's/.*EXIT=\([0-9]*\).*/\1/p')
  [ "$code" = "$status" ] || fail "SIG$name in a terminal: exit status $code, expected $status"
  for _ in $(seq 50); do [ -s after ] && break; sleep 0.1; done
  cmp -s before after || fail "SIG$name in a terminal: terminal modes differ: $(diff before after)"
  [ "$(cat OUT.PCX)" = "the old capture" ] || fail "SIG$name in a terminal: the old file changed"
  expect_nothing_left "SIG$name in a terminal"
done
stop_tmux
exit "$failed"
