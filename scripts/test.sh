#!/usr/bin/env bash
# Builds everything and runs every test.  In CI (CI=true) warnings are errors and the
# sanitizers are on; set MX_SANITIZE=OFF to build without them locally.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
sanitize=${MX_SANITIZE:-ON}
werror=OFF
[ "${CI:-}" = "true" ] && werror=ON
build=${MX_BUILD_DIR:-build/test}
cmake -S . -B "$build" -DMX_WERROR=$werror -DMX_SANITIZE=$sanitize >/dev/null
cmake --build "$build" -j"$(nproc)"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
ctest --test-dir "$build" --output-on-failure -j"$(nproc)" --timeout 300
