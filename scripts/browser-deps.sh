#!/usr/bin/env bash
# Installs what the browser tests need (tests/web): Debian's chromium, Node.js and
# playwright-core from the npm registry (its own browser download is not used: the tests
# point it at Debian's chromium).
#   scripts/browser-deps.sh [DIR]    playwright-core into DIR/node_modules (default
#                                    build/browser-deps); prints nothing when all is there
# The version is pinned; a newer chromium speaks the same protocol.  Playwright-core 1.58
# still runs on Debian 12's Node.js 18.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
dir=${1:-$here/build/browser-deps}
version=1.58.0

need=()
command -v chromium >/dev/null 2>&1 || need+=(chromium)
command -v node >/dev/null 2>&1 || need+=(nodejs)
command -v npm >/dev/null 2>&1 || need+=(npm)
((${#need[@]})) && bash "$here/scripts/deps.sh" build "${need[@]}"

installed="$dir/node_modules/playwright-core/package.json"
if [ ! -f "$installed" ] || ! grep -q "\"version\": \"$version\"" "$installed"; then
    mkdir -p "$dir"
    echo "Installing playwright-core $version into $dir"
    npm install --prefix "$dir" --no-audit --no-fund --no-save --silent \
        "playwright-core@$version" >/dev/null
fi
