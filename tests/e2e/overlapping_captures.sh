#!/usr/bin/env bash
# Many runs in one directory pressing P at the same moment, as a script that starts them in
# parallel does: each run takes an automatic name of its own, so that 50 runs leave 50 whole
# captures, each the capture a single run makes, and no temporary file. Ten trials. Keys come
# from standard input (the plain host); a key typed while drawing is thrown away, so each run's
# P is held back until every run has drawn, then all are let go at once.
# $1: the kaldrix binary. RUNS and TRIALS change the counts.
set -uo pipefail
bin=$(realpath "$1")
runs=${RUNS:-50}
trials=${TRIALS:-10}
examples=$(realpath "${KALDRIX_SOURCE_DIR:-$(dirname "$0")/../..}/examples")
# shellcheck source=support/checks.sh
. "$(dirname "$0")/support/checks.sh"

cp "$examples/SHAPES.PCX" "$examples/FINE.PCX" .
# The texture makes the capture the same in every run (noise would differ).
words="SHAPES T:FINE"
# shellcheck disable=SC2086
DISPLAY= WAYLAND_DISPLAY= setsid -w "$bin" $words P:REF.PCX </dev/null >/dev/null 2>&1 ||
  fail "no capture from a single run"

# trial NAME [ENVIRONMENT...]: $runs runs at once in a directory of their own, checked.
trial() {
  local name=$1
  shift
  mkdir "$name"
  (
    cd "$name" || exit 1
    cp ../SHAPES.PCX ../FINE.PCX .
    for run in $(seq "$runs"); do
      # shellcheck disable=SC2086
      (until [ -e go ]; do sleep 0.01; done; printf p) |
        env DISPLAY= WAYLAND_DISPLAY= "$@" setsid -w "$bin" $words >"screen.$run" 2>&1 &
    done
    sleep 2
    touch go
    status=0
    for job in $(jobs -p); do wait "$job" || status=1; done
    exit $status
  ) || fail "$name: a run ended with a status other than 0"
  cd "$name" || exit 1
  count=$(find . -maxdepth 1 -name 'KAL?????.PCX' | wc -l)
  [ "$count" = "$runs" ] || fail "$name: $runs runs left $count captures"
  for capture in KAL?????.PCX; do
    cmp -s "$capture" ../REF.PCX || fail "$name: $capture is not the single run's capture"
  done
  # Each run names its own capture, and no two runs name the same one.
  named=$(grep -ho "^Saved 'KAL[0-9]*\.PCX'\.$" screen.* | sort | uniq | wc -l)
  [ "$named" = "$runs" ] || fail "$name: $named different names on the runs' last screens"
  [ -z "$(find . -name '.*.tmp')" ] || fail "$name: temporary files left: $(find . -name '.*.tmp')"
  cd ..
}

for number in $(seq "$trials"); do trial "trial$number"; done

# Where the file system has no rename that refuses to replace (NFS among others), the hard link
# takes the name: renameat2 is made to fail as there by a library loaded first. Not beside
# AddressSanitizer, whose runtime must come first.
if ! command -v cc >/dev/null; then
  echo "no C compiler: the hard-link path is not tried"
elif ldd "$bin" | grep -q libasan; then
  echo "kaldrix is built with AddressSanitizer: the hard-link path is not tried"
else
  cat >no_renameat2.c <<'C'
#include <errno.h>
int renameat2(int olddirfd, const char *oldpath, int newdirfd, const char *newpath,
              unsigned int flags) {
  (void)olddirfd; (void)oldpath; (void)newdirfd; (void)newpath; (void)flags;
  errno = EINVAL;
  return -1;
}
C
  cc -shared -fPIC -o no_renameat2.so no_renameat2.c || fail "the library could not be built"
  for number in 1 2 3; do trial "linked$number" LD_PRELOAD="$PWD/no_renameat2.so"; done
fi
echo "$trials trials of $runs runs at once, and 3 more where the hard link takes the name"
exit $((failures > 0))
