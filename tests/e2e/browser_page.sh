#!/usr/bin/env bash
# The page of KALDRIX in Debian's chromium (tests/browser/page_test.mjs): builds the page with
# Debian's emscripten (tools/web), and beside the build of the program given the native timing
# tool and the native tests of the host's own C++ (tests/web), which run first; installs
# puppeteer-core from the lock file, and compares every run of the page with the same run of the
# native program. A sanitized build tests the program, not the page:
# the page is tested with the normal build.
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
{ cmake -S "$source_dir/src/host/web" -B "$build/web-native" -G Ninja -DCMAKE_BUILD_TYPE=Release &&
  cmake --build "$build/web-native"; } >"$work/native.log" 2>&1 ||
  { cat "$work/native.log"; echo "FAIL: kaldrix-web-timing and kaldrix_web_tests do not build"; exit 1; }
# The host's own C++ first, natively (tests/web).
for tests in kaldrix_web_tests kaldrix_web_palette_tests; do
  "$build/web-native/$tests" --gtest_brief=1 || { echo "FAIL: $tests"; exit 1; }
done
# Once more after a failure: the registry may drop a connection now and then.
(cd "$source_dir/tests/browser" && { npm ci --no-audit --no-fund --loglevel=error ||
  npm ci --no-audit --no-fund --loglevel=error; }) || { echo "FAIL: npm ci"; exit 1; }

mkdir "$work/test"
KALDRIX="$bin" KALDRIX_TIMING="$build/web-native/kaldrix-web-timing" SITE="$build/web/site" \
  WORK="$work/test" timeout 600 node "$source_dir/tests/browser/page_test.mjs"
