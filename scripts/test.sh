#!/usr/bin/env bash
# Builds everything and runs every test (see docs/testing.md).
#   scripts/test.sh                  sanitizers on, in build/test
#   scripts/test.sh -R EndToEnd      arguments go to ctest
# Settings from the environment (.ci/run sets the strict ones):
#   MX_SANITIZE=OFF        build without AddressSanitizer and UBSan (default ON)
#   MX_WERROR=ON           warnings are errors (default OFF, ON when CI=true)
#   MX_BUILD_TYPE=Release  the CMake build type (default the project's, RelWithDebInfo)
#   MX_BUILD_DIR=DIR       the build directory (default build/test)
#   MX_REQUIRE_TOOLS=1     a test missing libvterm or telnet fails instead of skipping
#                          (the default when CI=true; see tests/support/required_tools.h)
#   MX_NO_SKIPS=1          the run fails when ctest reports any test skipped
#   MX_BENCH=OFF           the benchmark runner is not built (default ON)
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
sanitize=${MX_SANITIZE:-ON}
if [ -n "${MX_WERROR:-}" ]; then
    werror=$MX_WERROR
elif [ "${CI:-}" = "true" ]; then
    werror=ON
else
    werror=OFF
fi
build=${MX_BUILD_DIR:-build/test}
config=(-DMX_WERROR="$werror" -DMX_SANITIZE="$sanitize" -DMX_BENCH="${MX_BENCH:-ON}")
[ -n "${MX_BUILD_TYPE:-}" ] && config+=(-DCMAKE_BUILD_TYPE="$MX_BUILD_TYPE")
echo "test: $build (sanitizers $sanitize, warnings as errors $werror${MX_BUILD_TYPE:+, $MX_BUILD_TYPE})"
cmake -S . -B "$build" "${config[@]}" >/dev/null
cmake --build "$build" -j"$(nproc)"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
log="$build/ctest.log"
ctest --test-dir "$build" --output-on-failure -j"$(nproc)" --timeout 300 "$@" 2>&1 | tee "$log"
if [ "${MX_NO_SKIPS:-0}" = "1" ] && grep -q '(Skipped)$' "$log"; then
    echo "test: FAILED: every test must run in this build, and these skipped:" >&2
    grep '(Skipped)$' "$log" >&2
    exit 1
fi
