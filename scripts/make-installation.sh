#!/usr/bin/env bash
# Creates (or completes) the demo's Murmurix installation folder from this source tree:
#   scripts/make-installation.sh DIR [BUILD_DIR]
# The directories are written as drive C: (C:\RAM\, C:\DATA\, C:\BOARD\), so the demo runs
# with MXDRIVE_C=DIR wherever the tree lies; SAM SYSOP, the demo's first caller, is its sysop.
# Existing files are kept.  tools/murmurix-setup does the work; see its --help.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
dir=${1:?usage: make-installation.sh DIR [BUILD_DIR]}
build=${2:-$here/build/demo}
exec "$here/tools/murmurix-setup" --drive C --sysop "SAM SYSOP" --build "$build" "$dir"
