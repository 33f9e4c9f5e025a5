#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a while.
#
#   scripts/fuzz.sh                 every target for 20 seconds
#   scripts/fuzz.sh 600             every target for ten minutes
#   scripts/fuzz.sh 60 telnet_fuzz  only the targets named
#
# Targets run side by side, MX_FUZZ_JOBS at a time (default: one a processor, at most 8).
# Each grows its own corpus in build/fuzz/corpus/<target>, seeded from fuzz/corpus/<name> for
# <name>_fuzz (the seeds in the tree are never written).  A crash, a failed check, a sanitizer
# report, a hang or a leak fails the run: the script names the target and the reproducer,
# which build/fuzz/fuzz/<target> <reproducer> runs again.  Exit status: 0 clean, 1 when a
# target found something, 2 when the build failed, 77 when clang or its libFuzzer runtime is
# missing.  MX_FUZZ_BUILD names another build directory (default build/fuzz); MX_WERROR=ON
# makes warnings errors (.ci/run sets it).
set -uo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

seconds=${1:-20}
shift || true
if ! [[ "$seconds" =~ ^[0-9]+$ ]] || [ "$seconds" -lt 1 ]; then
    echo "usage: scripts/fuzz.sh [seconds per target] [target ...]" >&2
    exit 2
fi

cxx=${MX_FUZZ_CXX:-clang++}
if ! command -v "$cxx" >/dev/null 2>&1; then
    echo "fuzz: $cxx not found; the fuzz targets need clang (Debian: clang, libclang-rt-dev)" >&2
    exit 77
fi
probe=$(mktemp -d)
echo 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }' \
    >"$probe/probe.cpp"
if ! "$cxx" -fsanitize=fuzzer,address,undefined "$probe/probe.cpp" -o "$probe/probe" \
        >/dev/null 2>&1; then
    rm -rf "$probe"
    echo "fuzz: $cxx cannot link libFuzzer with the sanitizers (Debian: libclang-rt-dev)" >&2
    exit 77
fi
rm -rf "$probe"

build=${MX_FUZZ_BUILD:-$root/build/fuzz}
case "$build" in /*) ;; *) build="$root/$build" ;; esac
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
    for src in "$root"/fuzz/*_fuzz.cpp; do targets+=("$(basename "$src" .cpp)"); done
fi

echo "fuzz: building ${targets[*]}"
mkdir -p "$(dirname "$build")"
if ! cmake -S "$root" -B "$build" -DCMAKE_CXX_COMPILER="$cxx" -DMX_FUZZ=ON -DMX_TESTS=OFF \
        -DMX_WERROR="${MX_WERROR:-OFF}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        >"$build.configure.log" 2>&1; then
    cat "$build.configure.log" >&2
    echo "fuzz: configuring $build failed" >&2
    exit 2
fi
if ! cmake --build "$build" -j"$(nproc)" --target "${targets[@]}" >"$build.build.log" 2>&1; then
    grep -E "error|Error" "$build.build.log" | head -40 >&2
    echo "fuzz: building the targets failed (full log: $build.build.log)" >&2
    exit 2
fi

jobs=$(nproc)
[ "$jobs" -gt 8 ] && jobs=8
jobs=${MX_FUZZ_JOBS:-$jobs}
[ "$jobs" -lt 1 ] && jobs=1

# The targets' test installations go below one directory that is removed afterwards, so a
# target that dies mid-run leaves nothing in /tmp.
scratch=$(mktemp -d "${TMPDIR:-/tmp}/mxfuzz.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

export ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}

run_one() {
    local target=$1
    local corpus="$build/corpus/$target" crashes="$build/crashes/$target"
    local log="$build/logs/$target.log"
    mkdir -p "$corpus" "$crashes" "$(dirname "$log")" "$scratch/$target"
    local seeds=()
    [ -d "$root/fuzz/corpus/${target%_fuzz}" ] && seeds=("$root/fuzz/corpus/${target%_fuzz}")
    TMPDIR="$scratch/$target" "$build/fuzz/$target" "$corpus" "${seeds[@]}" \
        -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=4096 \
        -artifact_prefix="$crashes/" -print_final_stats=1 >"$log" 2>&1
    echo $? >"$build/logs/$target.rc"
}

echo "fuzz: ${#targets[@]} targets, ${seconds}s each, $jobs at a time"
rm -f "$build"/logs/*.rc
running=0
for target in "${targets[@]}"; do
    run_one "$target" &
    running=$((running + 1))
    if [ "$running" -ge "$jobs" ]; then
        wait -n
        running=$((running - 1))
    fi
done
wait

failed=0
for target in "${targets[@]}"; do
    log="$build/logs/$target.log"
    rc=$(cat "$build/logs/$target.rc" 2>/dev/null || echo 99)
    runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | tail -1 | grep -o '[0-9]*$')
    if [ "$rc" = 0 ]; then
        printf 'fuzz: %-24s ok (%s runs)\n' "$target" "${runs:-?}"
        continue
    fi
    failed=1
    reproducer=$(grep -o "Test unit written to .*" "$log" | tail -1 | sed 's/Test unit written to //')
    printf 'fuzz: %-24s FAILED (exit %s)\n' "$target" "$rc"
    grep -E "ERROR: |SUMMARY: |check failed|runtime error|uncaught exception|terminate called" \
        "$log" | head -5 | sed 's/^/    /'
    echo "    log:        $log"
    [ -n "$reproducer" ] && echo "    reproducer: $reproducer  (run: $build/fuzz/$target $reproducer)"
done
exit $failed
