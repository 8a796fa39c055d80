# Sourced by the end-to-end scripts that send signals: the table of them, and a way to catch a
# program while it writes a file.

# Every signal whose default action ends a process and that a process can catch, by the names
# kill takes: the ones below the real-time signals, then every real-time one, RTMIN to RTMAX.
# (KILL and STOP cannot be caught; CHLD, CONT, URG and WINCH are ignored by default, and TSTP,
# TTIN and TTOU only stop.)
ending_signals=(HUP INT QUIT ILL TRAP ABRT BUS FPE USR1 SEGV USR2 PIPE ALRM TERM STKFLT XCPU XFSZ
  VTALRM PROF IO PWR SYS)
for ((number = $(kill -l RTMIN); number <= $(kill -l RTMAX); number++)); do
  ending_signals+=("$(kill -l "$number")")
done
# A fault signal sent by kill is no fault of the program: a sanitized build's own handlers would
# report it as one and end the run by abort, before the program's handler could pass it on.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}handle_segv=0:handle_sigbus=0:handle_sigfpe=0"
# The exit status a shell reports for a process that SIGNAL ended.
signal_status() { echo $((128 + $(kill -l "$1"))); }

# Stops the program that writes the temporary file of NAME, named after its process id, as soon
# as the file appears, and prints that id. Fails when the file was done before the program could
# be stopped: gone again once seen, or never seen before the file ENDED appears (made once the
# program has ended), or no temporary file within a minute (a guard against a hang, not a limit).
# Waits until process PID is stopped (its state T in /proc), at most a few seconds; fails when
# it has ended.
wait_stopped() {  # pid
  local state _
  for _ in $(seq 500); do
    state=$(awk '{ print $3 }' "/proc/$1/stat" 2>/dev/null) || return 1
    [ -n "$state" ] || return 1
    [ "$state" = T ] && return 0
    sleep 0.01
  done
  return 1
}

stop_writer() {  # name ended
  local deadline=$((SECONDS + 60)) temporary pid
  while [ "$SECONDS" -lt "$deadline" ] && [ ! -e "$2" ]; do
    temporary=$(compgen -G ".$1.*.tmp") || continue
    pid=${temporary#".$1."}
    pid=${pid%%.*}
    kill -STOP "$pid" 2>/dev/null || return 1
    # kill returns before a process running on another processor has stopped: the file is
    # looked at once the process is seen stopped, or it could be renamed in between.
    wait_stopped "$pid" || return 1
    if [ -e "$temporary" ]; then
      echo "$pid"
      return 0
    fi
    kill -CONT "$pid"
    return 1
  done
  return 1
}
