#!/usr/bin/env bash
# Creates (or completes) a Murmurix installation folder:
#   scripts/make-installation.sh DIR [BUILD_DIR]
# DIR gets MURMURIX.CFG, DATA\ (texts, screens, lists), RAM\ (node table, ring, rooms) and
# BOARD\NODEINFO.DAT (empty when the board has none).  Existing files are kept.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
dir=${1:?usage: make-installation.sh DIR [BUILD_DIR]}
build=${2:-$here/build/demo}
mkdir -p "$dir/DATA" "$dir/RAM" "$dir/BOARD"
[ -f "$dir/MURMURIX.CFG" ] || cp "$here/data/MURMURIX.CFG" "$dir/MURMURIX.CFG"
for f in "$here"/data/*.BBS "$here"/data/*.LST "$here"/data/*.BAD; do
  [ -f "$f" ] || continue
  [ -f "$dir/DATA/$(basename "$f")" ] || cp "$f" "$dir/DATA/"
done
if [ ! -f "$dir/DATA/MURMURIX.DAT" ] || [ "$here/data/MURMURIX.TXT" -nt "$dir/DATA/MURMURIX.DAT" ]; then
  "$build/mxtext" compile "$here/data/MURMURIX.TXT" "$dir/DATA/MURMURIX.DAT"
fi
[ -f "$dir/BOARD/NODEINFO.DAT" ] || : > "$dir/BOARD/NODEINFO.DAT"
echo "Installation ready in $dir"
