#!/usr/bin/env bash
# The manual pages format without a warning, and name every option of both programs.
# $1: the kaldrix binary (unused: the pages are read from the source).
set -euo pipefail
source_dir=${KALDRIX_SOURCE_DIR:-$(cd "$(dirname "$0")/../.." && pwd)}
for tool in groff man; do
  command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

failures=0
for page in kaldrix kaldrix-pcx; do
  groff -man -Tutf8 -ww "$source_dir/man/$page.1" > /dev/null 2> "$work/$page.warnings"
  [ ! -s "$work/$page.warnings" ] || {
    echo "FAILED: groff warns about $page.1:"; cat "$work/$page.warnings"; failures=1; }
  MANWIDTH=80 man -l "$source_dir/man/$page.1" > /dev/null 2> "$work/$page.err"
  [ ! -s "$work/$page.err" ] || { echo "FAILED: man -l $page.1:"; cat "$work/$page.err"; failures=1; }
  # Plain, unhyphenated and unwrapped, for the word checks below.
  groff -man -Tutf8 -P-cbou -rHY=0 -rLL=400n "$source_dir/man/$page.1" > "$work/$page.txt"
done

expect_in() {  # page, words...
  local page=$1
  shift
  for word in "$@"; do
    grep -qF -e "$word" "$work/$page.txt" || { echo "FAILED: $page.1 does not mention $word"; failures=1; }
  done
}
expect_in kaldrix "T:file" "P:file" "M:mode" "W:n" "D:n" "F:n" "Default: 640x480." "Default: 128." \
  "Default: 16." "Esc" "Enter" "P or p" "KAL00000.PCX" "EXIT STATUS" "parallel viewing" \
  "three squares" "kaldrix-pcx(1)"
for option in B R I N E; do
  grep -qE "^ +$option +[A-Z][a-z]" "$work/kaldrix.txt" || { echo "FAILED: kaldrix.1 has no entry for $option"; failures=1; }
done
expect_in kaldrix-pcx "--invert" "--width N" "--fit MODE" "--colors N" "--dither" "--help" \
  "--version" "320x200" "1280x1024" "Rec. 601" "EXIT STATUS" "kaldrix(1)" "--text WORDS" \
  "--font NAME|FILE" "--bevel N" \
  "--view SIDE" "--perspective FOV" "--near Z" "--far Z" "--mode MODE" "--size WxH" "--yaw DEG" \
  "--anaglyph OUT.png" "--wiggle OUT.gif" "--sbs OUT.png" "--shaded OUT.png"
expect_in kaldrix-pcx "kaldrix-pcx animate" "--turn N" "--axis x|y|z" "--from A --to B" "--scroll" \
  "--rise" "--frames N" "--pinned" "--fps N" "--loop N" "OUT%03d.png"
[ "$failures" = 0 ] || exit 1
echo "manual pages: ok"
