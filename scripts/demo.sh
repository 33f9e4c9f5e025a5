#!/usr/bin/env bash
# Builds Murmurix and runs it on a bundled demo installation in ./demo.
#   scripts/demo.sh          node 1, a local caller (the demo's sysop) in this terminal
#   scripts/demo.sh 2        node 2, a second local caller, in another terminal
#   scripts/demo.sh tmux     both nodes in tmux: side by side in a terminal of 161 columns or
#                            more, stacked in one of 50 rows or more, else in two windows
# Delete ./demo to start again from a fresh installation.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
node=${1:-1}

# How two nodes share a terminal of COLS x ROWS, each with a whole 80 x 24 screen: side by
# side (80 + a border + 80 columns), one above the other (24 + a border + 24 rows, less a
# line for tmux's status), or in two windows of their own.
tmux_layout() {
  if (($1 >= 161)); then echo side
  elif (($2 >= 50)); then echo stacked
  else echo windows
  fi
}

if [ "$node" = "tmux" ]; then
  bash scripts/deps.sh build tmux
  "$0" build-only
  one="$root/scripts/demo.sh 1" two="sleep 1; $root/scripts/demo.sh 2"
  if [ -n "${TMUX:-}" ]; then
    # Inside tmux: both nodes in the sysop's own session, in a new window (or two).
    read -r cols rows < <(tmux display-message -p '#{window_width} #{window_height}')
    rows=$((rows + 1))  # the new window has the same room
    layout=$(tmux_layout "$cols" "$rows")
    case "$layout" in
      side) tmux new-window -n murmurix-demo "$one" \; split-window -h "$two" ;;
      stacked) tmux new-window -n murmurix-demo "$one" \; split-window -v "$two" ;;
      windows) tmux new-window -n murmurix-node1 "$one" \; new-window -d -n murmurix-node2 "$two" \; \
          display-message "node 2 is in the next window: Ctrl-b n / Ctrl-b p switch" ;;
    esac
  else
    # A tmux server of its own, so that no session of the sysop's is touched.
    read -r rows cols < <(stty size 2>/dev/null || echo "24 80")
    layout=$(tmux_layout "$cols" "$rows")
    demo=(tmux -L murmurix-demo)
    case "$layout" in
      side) "${demo[@]}" new-session -s murmurix-demo "$one" \; split-window -h "$two" ;;
      stacked) "${demo[@]}" new-session -s murmurix-demo "$one" \; split-window -v "$two" ;;
      windows) "${demo[@]}" new-session -s murmurix-demo -n node1 "$one" \; \
          new-window -d -n node2 "$two" \; \
          display-message "node 2 is in the next window: Ctrl-b n / Ctrl-b p switch" ;;
    esac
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
