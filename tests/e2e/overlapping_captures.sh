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

for trial in $(seq "$trials"); do
  mkdir "trial$trial"
  (
    cd "trial$trial" || exit 1
    cp ../SHAPES.PCX ../FINE.PCX .
    for run in $(seq "$runs"); do
      # shellcheck disable=SC2086
      (until [ -e ../go$trial ]; do sleep 0.01; done; printf p) |
        DISPLAY= WAYLAND_DISPLAY= setsid -w "$bin" $words >"screen.$run" 2>&1 &
    done
    sleep 2
    touch ../go$trial
    status=0
    for job in $(jobs -p); do wait "$job" || status=1; done
    exit $status
  ) || fail "trial $trial: a run ended with a status other than 0"
  cd "trial$trial" || exit 1
  count=$(find . -maxdepth 1 -name 'KAL?????.PCX' | wc -l)
  [ "$count" = "$runs" ] || fail "trial $trial: $runs runs left $count captures"
  for capture in KAL?????.PCX; do
    cmp -s "$capture" ../REF.PCX || fail "trial $trial: $capture is not the single run's capture"
  done
  # Each run names its own capture, and no two runs name the same one.
  named=$(grep -ho "^Saved 'KAL[0-9]*\.PCX'\.$" screen.* | sort | uniq | wc -l)
  [ "$named" = "$runs" ] || fail "trial $trial: $named different names on the runs' last screens"
  [ -z "$(find . -name '.*.tmp')" ] || fail "trial $trial: temporary files left: $(find . -name '.*.tmp')"
  cd ..
done
echo "$trials trials of $runs runs at once"
exit $((failures > 0))
