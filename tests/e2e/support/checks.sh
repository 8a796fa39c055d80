# Sourced by the end-to-end scripts that count their failures and report them all: a work
# directory (the current one from here on, gone at exit), `fail`, which counts, and
# `require_tools`, which ends the script at once when a tool it needs is missing.

require_tools() {
  for tool in "$@"; do
    command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 1; }
  done
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
