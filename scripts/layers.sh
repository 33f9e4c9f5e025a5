#!/usr/bin/env bash
# Checks that the folders of src/ form one-way layers: a file includes only its own folder
# and the folders below it (docs/architecture.md).  Prints every include that runs back up
# and exits 1 when there is one.
set -euo pipefail
cd "$(dirname "$0")/.."
floors=(ground util platform files link web visit terminal features chat startup)
declare -A floor
for i in "${!floors[@]}"; do floor[${floors[$i]}]=$i; done

bad=0
while IFS= read -r file; do
    own=${file#src/}
    own=${own%%/*}
    [ -n "${floor[$own]+x}" ] || { echo "layers: $file is in no known floor ($own)"; bad=1; continue; }
    while IFS= read -r target; do
        to=${target%%/*}
        [ -n "${floor[$to]+x}" ] || continue
        if [ "${floor[$to]}" -gt "${floor[$own]}" ]; then
            echo "layers: $file includes $target, which is above it ($own < $to)"
            bad=1
        fi
    done < <(sed -n 's/^#include "\([^"]*\)".*/\1/p' "$file")
done < <(find src -type f \( -name '*.cpp' -o -name '*.h' \) | LC_ALL=C sort)
[ "$bad" -eq 0 ] && echo "layers: every include of src/ runs down (${floors[*]})"
exit "$bad"
