#!/usr/bin/env bash
# Builds Murmurix for speed and runs its benchmarks: a table of medians and 99th percentiles,
# each figure beside a baseline measured in the same run (see docs/benchmarks.md).
#   scripts/bench.sh                    every benchmark (about ten minutes)
#   scripts/bench.sh --quick            fewer repetitions, for a first look (about six minutes)
#   scripts/bench.sh --only delivery,fanout,board,flood,ring,idle,startup,memory,link,web
#   scripts/bench.sh --only delivery-tcp,relay-two-process --rounds 5000
#                                       one delivery path against its floor, again and again
#   scripts/bench.sh --only delivery-tcp --against /path/to/other/build
#                                       another build's nodes timed beside this one's
#   scripts/bench.sh --markdown FILE    also writes the table as Markdown (docs/benchmarks.md's form)
#   scripts/bench.sh --write-reference bench/reference.txt
#                                       keeps this run's figures as today's, for "no worse"
# The delivery paths: delivery-tcp, delivery-pty, relay-one-process, relay-two-process,
# relay-two-process-pty, unix-ping, ngircd; the fan-out sizes: fanout-16, fanout-64; the board
# sizes (beside a board of two): board-16, board-64, board-128.
# Needs ngircd for the chat-server baseline: scripts/deps.sh installs it with the tests'
# packages, and when it is still missing it is installed here and the package's own service
# stopped again, as the runner starts a private ngircd on a free loopback port.  Without
# ngircd the table marks those baselines "not measured".
# Not a test: targets missed are reported in the table, and the exit code is 1 only when a run
# proved something wrong (a message lost or a node that did not start).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh

if [ ! -x /usr/sbin/ngircd ]; then
  echo "Installing ngircd, the chat-server baseline"
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  if DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq ngircd ||
     { $SUDO apt-get update -qq && DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq ngircd; }; then
    # The package may start a system instance on the usual IRC port; the benchmark needs none.
    if command -v systemctl >/dev/null && systemctl is-active --quiet ngircd 2>/dev/null; then
      $SUDO systemctl stop ngircd || true
    elif [ -x /etc/init.d/ngircd ]; then
      $SUDO /etc/init.d/ngircd stop >/dev/null 2>&1 || true
    fi
  else
    echo "Could not install ngircd: the benchmarks run without the chat-server baseline"
  fi
fi

build=${MX_BENCH_BUILD_DIR:-build/bench}
cmake -S . -B "$build" -DMX_SANITIZE=OFF -DMX_BENCH=ON -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j"$(nproc)" --target mx_bench >/dev/null
exec "$build/bench/mx_bench" "$@"
