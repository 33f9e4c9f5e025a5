#!/usr/bin/env bash
# Installs the Debian packages Murmurix needs, when they are missing.
#   scripts/deps.sh              the build and the tests (scripts/test.sh, CI)
#   scripts/deps.sh build        the build only (scripts/demo.sh)
#   scripts/deps.sh build tmux   the build and the packages named after it
set -euo pipefail
build_packages=(cmake g++ make libssl-dev libcivetweb-dev libcrypt-dev)
test_packages=(pkg-config libgtest-dev libvterm-dev openssl ngircd tmux telnet clang-format logrotate glusterfs-server iproute2)

wanted=()
case "${1:-test}" in
  build) wanted=("${build_packages[@]}"); shift ;;
  test) wanted=("${build_packages[@]}" "${test_packages[@]}"); [ $# -gt 0 ] && shift ;;
  *) echo "usage: scripts/deps.sh [build|test] [package...]" >&2; exit 2 ;;
esac
wanted+=("$@")

need=()
for pkg in "${wanted[@]}"; do
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || need+=("$pkg")
done
if ((${#need[@]})); then
  echo "Installing missing packages: ${need[*]}"
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${need[@]}"
fi
