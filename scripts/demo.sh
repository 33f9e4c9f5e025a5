#!/usr/bin/env bash
# Builds Murmurix and runs it on a bundled demo installation in ./demo.
#   scripts/demo.sh          node 1, a local caller (the demo's sysop) in this terminal
#   scripts/demo.sh 2        node 2, a second local caller, in another terminal
#   scripts/demo.sh tmux     both nodes side by side in tmux
# Delete ./demo to start again from a fresh installation.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
node=${1:-1}

if [ "$node" = "tmux" ]; then
  bash scripts/deps.sh build tmux
  "$0" build-only
  if [ -n "${TMUX:-}" ]; then
    # Inside tmux: both nodes in a new window of the sysop's own session.
    tmux new-window -n murmurix-demo "$root/scripts/demo.sh 1" \; \
         split-window -h "sleep 1; $root/scripts/demo.sh 2"
  else
    # A tmux server of its own, so that no session of the sysop's is touched.
    tmux -L murmurix-demo new-session -s murmurix-demo -x 164 -y 26 "$root/scripts/demo.sh 1" \; \
         split-window -h "sleep 1; $root/scripts/demo.sh 2"
  fi
  exit 0
fi

bash scripts/deps.sh build
build=build/demo
if [ ! -x "$build/murmurix" ] || [ -n "$(find src tools data -newer "$build/murmurix" -print -quit 2>/dev/null)" ]; then
  cmake -S . -B "$build" -DMX_SANITIZE=OFF -DMX_TESTS=OFF -DMX_BENCH=OFF >/dev/null
  cmake --build "$build" -j"$(nproc)" --target murmurix mxtext mx_text_table >/dev/null
fi
[ "$node" = "build-only" ] && exit 0

bash scripts/make-installation.sh "$root/demo" "$build" >/dev/null

case "$node" in
  1) name="SAM SYSOP" ;;
  2) name="ANNA CALLER" ;;
  3) name="BOB THIRD" ;;
  *) name="CALLER NUMBER $node" ;;
esac
nodedir="$root/demo/NODE$node"
mkdir -p "$nodedir"
# A drop file for a local caller (COM0:) with an hour on the board.
{
  printf 'COM0:\r\n38400\r\n8\r\n%s\r\n38400\r\nY\r\nY\r\nY\r\nY\r\n%s\r\n' "$node" "$name"
  printf 'SPRINGFIELD, IL\r\n555-0100\r\n555-0100\r\nSECRET\r\n10\r\n5\r\n12-01-2026\r\n3600\r\n60\r\nGR\r\n24\r\nN\r\n1\r\n1\r\n12-31-2026\r\n1\r\nZ\r\n0\r\n0\r\n0\r\n0\r\n'
} > "$nodedir/DOOR.SYS"
cd "$nodedir"
export MXDRIVE_C="$root/demo"
export MXHOME='C:\'
exec "$root/$build/murmurix" LOCAL
