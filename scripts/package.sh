#!/usr/bin/env bash
# Builds the Debian package of Murmurix and checks it with lintian:
#   scripts/package.sh            build/package/murmurix_VERSION-1_ARCH.deb, and lintian's report
#   scripts/package.sh --test     the same, then scripts/package-test.sh installs, runs and
#                                 removes it
# A Release build with prefix /usr in build/package (MX_BUILD_DIR to change), hardened as
# Debian builds its packages; no tests, no benchmarks.  Installs what it needs when missing.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${MX_BUILD_DIR:-build/package}

bash scripts/deps.sh build dpkg-dev file lintian
# The changelog's date is the last commit's, so that two builds of one commit are alike.
SOURCE_DATE_EPOCH=$(git log -1 --format=%ct 2>/dev/null || date +%s)
export SOURCE_DATE_EPOCH

# Every hardening dpkg-buildflags knows (bindnow too), as lintian asks.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cxxflags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
ldflags=$(dpkg-buildflags --get LDFLAGS)
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
    -DMX_TESTS=OFF -DMX_BENCH=OFF -DMX_SANITIZE=OFF -DMX_GZIP_DOCS=ON \
    -DMX_SYSTEMD_UNIT_DIR=lib/systemd/system \
    "-DCMAKE_CXX_FLAGS=$cxxflags" "-DCMAKE_EXE_LINKER_FLAGS=$ldflags" >/dev/null
cmake --build "$build" -j"${MX_JOBS:-$(nproc)}"
(cd "$build" && rm -f ./*.deb && cpack -G DEB >/dev/null)
deb=$(ls "$build"/*.deb)
echo "package: $deb"
dpkg-deb --field "$deb"

# lintian: errors fail the build; warnings and notes are shown for the maintainer to read.
lintian --info --display-info "$deb" | tee "$build/lintian.txt" || true
if grep -q '^E:' "$build/lintian.txt"; then
    echo "package: lintian reports errors" >&2
    exit 1
fi
echo "package: lintian reports no error"

if [ "${1:-}" = "--test" ]; then
    bash scripts/package-test.sh "$deb"
fi
