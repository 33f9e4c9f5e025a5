#!/usr/bin/env bash
# How long a crashed machine's caller stays listed on a board whose RAM directory is a
# GlusterFS volume: two nodes on two clients of one volume (tests/support/gluster_volume.sh),
# then one client's machine drops off the network with its node stopped, and the time until
# the other node clears it is told.  Run twice: with GlusterFS's defaults, and with the
# server's keep-alive settings that the guide suggests.  Not part of CI (about two minutes).
# Needs root and the test build (scripts/test.sh makes it); MX_BUILD_DIR as for scripts/test.sh.
#   scripts/crashed-machine.sh
set -euo pipefail
cd "$(dirname "$0")/.."
build=${MX_BUILD_DIR:-build/test}
[ -x "$build/tests/mx_e2e_tests" ] || { echo "no $build/tests/mx_e2e_tests: run scripts/test.sh first" >&2; exit 2; }
run() {
  echo "== $1"
  MX_GLUSTER_OPTIONS="$2" MX_CRASH_BOUND_SECONDS="$3" MX_BINARY_DIR="$PWD/$build" \
    "$build/tests/mx_e2e_tests" --gtest_also_run_disabled_tests \
    --gtest_filter='AcrossMachines.DISABLED_ACrashedMachinesNodeIsClearedWhenTheServerDropsIt' |
    grep -E "cleared after|OK|FAILED|Failure|gluster_volume"
}
run "GlusterFS defaults" "" 120
# The clients' ping time-out too, so that the stopped node's own end, once it is killed, does
# not wait 42 s for the server its machine can no longer reach.
run "keep-alive after 5 s, every 2 s, given up after 2; TCP user time-out 10 s; ping time-out 10 s" \
  "server.keepalive-time=5 server.keepalive-interval=2 server.keepalive-count=2 server.tcp-user-timeout=10 network.ping-timeout=10" 30
