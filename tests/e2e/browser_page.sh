#!/usr/bin/env bash
# The page of KALDRIX in Debian's chromium (tests/browser/page_test.mjs): builds the page with
# Debian's emscripten (tools/web) beside the build of the program given, installs puppeteer-core
# from the lock file, and compares every run of the page with the same run of the native program,
# its times with those of the native timing tool built beside the program; once for each of the
# module's two builds; then its Reveal panel against the native reveal
# (tests/browser/reveal_panel_test.mjs). A sanitized build tests the program, not the page: the
# page is tested with the normal build.
set -uo pipefail
bin=$(realpath "$1")
source_dir=$(realpath "${KALDRIX_SOURCE_DIR:-$(dirname "$0")/../..}")
for tool in emcc npm node python3 setsid; do
  command -v "$tool" >/dev/null || { echo "SKIP: no $tool"; exit 77; }
done
[ -x "${CHROMIUM:-/usr/bin/chromium}" ] || { echo "SKIP: no chromium"; exit 77; }
if ldd "$bin" 2>/dev/null | grep -q 'libasan'; then
  echo "SKIP: a sanitized build; the page is tested with the normal build"
  exit 77
fi
build=$(dirname "$bin")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

BUILD_WEB="$build/web" bash "$source_dir/tools/web" >"$work/web.log" 2>&1 ||
  { cat "$work/web.log"; echo "FAIL: the page does not build"; exit 1; }
timing="$build/kaldrix-web-timing"
[ -x "$timing" ] || { echo "FAIL: $timing is not built"; exit 1; }
# Once more after a failure: the registry may drop a connection now and then.
(cd "$source_dir/tests/browser" && { npm ci --no-audit --no-fund --loglevel=error ||
  npm ci --no-audit --no-fund --loglevel=error; }) || { echo "FAIL: npm ci"; exit 1; }

# Both builds of the module: the one the page chooses in this browser, then the fallback.
status=0
for module_build in jspi asyncify; do
  echo "The page on its $module_build build:"
  mkdir "$work/$module_build"
  BUILD="$module_build" KALDRIX="$bin" KALDRIX_TIMING="$timing" SITE="$build/web/site" \
    WORK="$work/$module_build" timeout 600 node "$source_dir/tests/browser/page_test.mjs" ||
    status=1
done
# The Reveal panel, on the build the page chooses.
mkdir "$work/reveal"
KALDRIX="$bin" SITE="$build/web/site" WORK="$work/reveal" \
  timeout 300 node "$source_dir/tests/browser/reveal_panel_test.mjs" || status=1
exit "$status"
