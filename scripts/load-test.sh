#!/usr/bin/env bash
# Load and fault test of real nodes (see docs/testing.md):
#
#   scripts/load-test.sh                  64 nodes, a line a second each for 60 s, then 20 s
#                                         with 8 nodes killed by SIGKILL, each of which the
#                                         living nodes must clear by themselves, the end
#   scripts/load-test.sh --nodes 16 --seconds 10 --fault-seconds 10 --kills 3 --seed 42
#
# The options go to the driver, tests/load/load_driver.cpp.  It builds in build/load (or
# MX_BUILD_DIR) without sanitizers unless MX_SANITIZE=ON.  The whole run is cut off after
# MX_LOAD_TIMEOUT seconds (default 600).  Exit status: 0 passed, 1 a fault was found (each is
# printed), 2 a usage or build error, 124 the time limit was reached.
set -uo pipefail
cd "$(dirname "$0")/.."

build=${MX_BUILD_DIR:-build/load}
sanitize=${MX_SANITIZE:-OFF}
limit=${MX_LOAD_TIMEOUT:-600}

if [ ! -d /dev/shm ] || [ ! -w /dev/shm ]; then
    echo "load-test: /dev/shm is not writable; the shared files of the run belong there" >&2
    exit 2
fi
bash scripts/deps.sh || exit 2
log=$(mktemp)
trap 'rm -f "$log"' EXIT
if ! cmake -S . -B "$build" -DMX_SANITIZE="$sanitize" >"$log" 2>&1; then
    cat "$log" >&2
    echo "load-test: configuring $build failed" >&2
    exit 2
fi
if ! cmake --build "$build" -j"$(nproc)" --target mx_load_driver >"$log" 2>&1; then
    tail -40 "$log" >&2
    echo "load-test: building $build failed" >&2
    exit 2
fi

# Each node holds a pseudo-terminal and a few descriptors; the driver holds one per node.
ulimit -n 4096 2>/dev/null || true
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0:abort_on_error=1}
export MX_BINARY_DIR=$PWD/$build
timeout --kill-after=10 "$limit" "$build/tests/mx_load_driver" "$@"
status=$?
if [ "$status" -eq 124 ]; then
    echo "load-test: FAILED: not finished within $limit s (MX_LOAD_TIMEOUT)" >&2
fi
exit "$status"
