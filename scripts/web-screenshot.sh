#!/usr/bin/env bash
# Takes the README's picture of the web view (docs/web-view.png): the browser test's board
# (three callers, a link, a broadcast) as headless chromium shows it at the test's end.
#   scripts/web-screenshot.sh [FILE]      default docs/web-view.png
# Builds in build/test (MX_BUILD_DIR names another) and needs what the browser test needs.
set -euo pipefail
cd "$(dirname "$0")/.."
out=$(realpath -m "${1:-docs/web-view.png}")
build=${MX_BUILD_DIR:-build/test}
cmake -S . -B "$build" >/dev/null
cmake --build "$build" -j4 --target mx_web_tests >/dev/null
MX_SCREENSHOT="$out" ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0} \
    "$build/tests/mx_web_tests" --gtest_filter='WebBrowserEndToEnd.*' >/dev/null
echo "web-screenshot: $out ($(stat -c %s "$out") bytes)"
