#!/usr/bin/env bash
# Two nodes on two clients of one shared file system (tests/shared/shared_folder_e2e.cpp):
# a GlusterFS volume served inside a network namespace this script makes for itself, on a
# veth pair whose addresses exist only there, and mounted twice (two clients, each with its
# own cache).  Everything runs in new network, mount and PID namespaces: the server, the
# mounts and the nodes end with the script, and nothing of the host's is touched.  Needs root,
# FUSE (/dev/fuse) and glusterfs-server; takes some 20 seconds.  Not part of CI (.ci/run).
#   scripts/shared-folder-e2e.sh              the test, in build/test
#   MX_BUILD_DIR=DIR scripts/shared-folder-e2e.sh
#   MX_GLUSTER_MOUNT="direct-io-mode=enable"  the mount options (that is the default)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${MX_BUILD_DIR:-build/test}
if [ "$(id -u)" -ne 0 ] || [ ! -c /dev/fuse ]; then
    echo "shared-folder-e2e: needs root and /dev/fuse" >&2
    exit 77
fi
bash scripts/deps.sh build glusterfs-server glusterfs-client iproute2
cmake --build "$build" -j4 --target mx_shared_folder_e2e murmurix >/dev/null
if [ "${1:-}" != "--inside" ]; then
    exec unshare --net --mount --propagation private --pid --fork --mount-proc \
        "$0" --inside
fi

# --- inside the namespaces ---------------------------------------------------------------
work=$(mktemp -d /tmp/mx-gluster.XXXXXX)
mkdir -p "$work/log" "$work/brick" "$work/a" "$work/b"
mount -t tmpfs none /var/lib/glusterd
mount --bind "$work/log" /var/log/glusterfs
mount -t tmpfs none /run
ip link set lo up
ip link add mxv0 type veth peer name mxv1
ip addr add 10.77.0.1/24 dev mxv0
ip addr add 10.77.0.2/24 dev mxv1
ip link set mxv0 up
ip link set mxv1 up
glusterd -p /run/glusterd.pid
for _ in $(seq 100); do gluster --mode=script volume info >/dev/null 2>&1 && break; sleep 0.1; done
gluster --mode=script volume create mxvol 10.77.0.1:"$work/brick" force >/dev/null
gluster --mode=script volume start mxvol >/dev/null
options=${MX_GLUSTER_MOUNT:-direct-io-mode=enable}
mount -t glusterfs -o "$options" 10.77.0.1:/mxvol "$work/a"
mount -t glusterfs -o "$options" 10.77.0.1:/mxvol "$work/b"
echo "shared-folder-e2e: GlusterFS ($options) mounted twice: $work/a, $work/b"
status=0
MX_SHARED_A="$work/a" MX_SHARED_B="$work/b" MX_BINARY_DIR="$PWD/$build" \
    ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0} "$build/tests/mx_shared_folder_e2e" || status=$?
umount "$work/a" "$work/b" || true
gluster --mode=script volume stop mxvol >/dev/null 2>&1 || true
rm -rf "$work"
exit $status
