#!/usr/bin/env bash
# Runs the link's end-to-end tests against each IRC server the link must work on, and prints
# a table of what passed and failed on which (see docs/testing.md). Not part of CI: it
# installs packages and takes minutes. Needs root (apt, and servers that refuse root run
# as nobody).
#   scripts/link-servers.sh                   ngircd, inspircd and ircd-hybrid
#   scripts/link-servers.sh inspircd hybrid   only those
# Settings from the environment:
#   MX_BUILD_DIR=DIR      the build directory (default build/test, sanitizers on)
#   MX_LINK_FILTER=F      the gtest filter (default the link's tests on a real server)
#   MX_JOBS=N             build parallelism (default 4)
#   MX_LINK_TIMEOUT=S     the longest one server's run may take (default 1200 s)
set -euo pipefail
cd "$(dirname "$0")/.."
servers=("$@")
[ ${#servers[@]} -eq 0 ] && servers=(ngircd inspircd hybrid)
build=${MX_BUILD_DIR:-build/test}
filter=${MX_LINK_FILTER:-IrcLink*:IrcNetwork*}
out="$build/link-servers"
mkdir -p "$out"

for s in "${servers[@]}"; do
    case $s in ngircd | inspircd | hybrid) ;; *)
        echo "link-servers: unknown server '$s' (ngircd, inspircd or hybrid)" >&2
        exit 2
        ;;
    esac
done

bash scripts/deps.sh # ngircd and the build's own packages
if [[ " ${servers[*]} " == *" inspircd "* ]] && [ ! -x /usr/sbin/inspircd ]; then
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq inspircd >/dev/null
fi
# ircd-hybrid conflicts with ngircd as a package: installing it would take ngircd away from
# every other test on this machine. Where it is not installed, its package is unpacked
# under the build directory and run from there (tests/support/irc_server_kinds.h).
hybrid_root=
if [[ " ${servers[*]} " == *" hybrid "* ]] && [ ! -x /usr/sbin/ircd-hybrid ]; then
    hybrid_root="$PWD/$build/servers/ircd-hybrid"
    if [ ! -x "$hybrid_root/usr/sbin/ircd-hybrid" ]; then
        apt-get update -qq
        DEBIAN_FRONTEND=noninteractive apt-get install -y -qq libltdl7 libgnutls30 >/dev/null
        mkdir -p "$build/servers"
        (cd "$build/servers" && rm -f ircd-hybrid_*.deb && apt-get download -qq ircd-hybrid 2>/dev/null)
        rm -rf "$hybrid_root"
        dpkg-deb -x "$build"/servers/ircd-hybrid_*.deb "$hybrid_root"
    fi
fi

cmake -S . -B "$build" -DMX_SANITIZE=ON -DMX_BENCH=OFF >/dev/null
cmake --build "$build" -j"${MX_JOBS:-4}" >"$out/build.log" 2>&1 ||
    {
        tail -40 "$out/build.log" >&2
        exit 1
    }

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export MX_REQUIRE_TOOLS=1 # a missing server fails rather than skips
rows=()
failed_any=0
for s in "${servers[@]}"; do
    log="$out/$s.log"
    root=
    [ "$s" = hybrid ] && root=$hybrid_root
    echo "link-servers: $s ..." >&2
    rc=0
    MX_IRC_SERVER=$s MX_IRC_SERVER_ROOT=$root timeout "${MX_LINK_TIMEOUT:-1200}" \
        "$build/tests/mx_e2e_tests" --gtest_filter="$filter" >"$log" 2>&1 || rc=$?
    passed=$(grep -c '^\[       OK \]' "$log" || true)
    failures=$({ grep -E '^\[  FAILED  \] [A-Za-z_]+\.[A-Za-z_]+ \(' "$log" || true; } |
        awk '{print $4}' | sort -u | tr '\n' ' ')
    nfailed=$(wc -w <<<"$failures")
    skipped=$(grep -cE '^\[  SKIPPED \] [A-Za-z_]+\.[A-Za-z_]+ \(' "$log" || true)
    # A run that ended without its closing lines (a crash, the time limit) is a failure too.
    if [ "$rc" -ne 0 ] && [ "$nfailed" -eq 0 ]; then
        failures="(the run ended with status $rc; see $log)"
        nfailed=1
    fi
    [ "$nfailed" -ne 0 ] && failed_any=1
    rows+=("$(printf '%-10s %6s %6s %7s  %s' "$s" "$passed" "$nfailed" "$skipped" "$failures")")
done

printf '\n%-10s %6s %6s %7s  %s\n' server passed failed skipped failures
for r in "${rows[@]}"; do echo "$r"; done
echo "logs: $out/<server>.log"
exit "$failed_any"
