#!/usr/bin/env bash
# A GlusterFS volume served inside a network namespace of its own and mounted twice, as the
# clients of two machines mount it, for the tests of one board across machines.  GlusterFS
# refuses a brick on a loopback address, so the server has an address on a veth pair,
# and each client runs in a namespace of its own (its machine) linked to the server's by a
# veth pair.  Every address exists only inside these namespaces: nothing listens outside,
# and the traffic never leaves them.
#   gluster_volume.sh up DIR      DIR/a and DIR/b become the two mounts (direct-io-mode=enable)
#   gluster_volume.sh down DIR    unmounts, ends every process up started, removes the
#                                 namespaces and what GlusterFS kept of the volume
#   gluster_volume.sh guard DIR   waits for the end of its standard input, then does down and
#                                 removes DIR: a test that dies without cleaning up still
#                                 leaves nothing
#   gluster_volume.sh cut DIR b   client b's machine drops off the network, as a machine
#                                 that crashes does (its link goes down; nothing is closed)
# MX_GLUSTER_OPTIONS="key=value ..." sets volume options before the volume starts.
# Needs root, ip, nsenter and the glusterfs-server package.  DIR must be empty.
set -uo pipefail
action=${1:?usage: gluster_volume.sh up|down|guard|cut DIR [client]}
dir=${2:?usage: gluster_volume.sh up|down|guard|cut DIR [client]}
server=10.213.7.1

fail() {
  echo "gluster_volume: $*" >&2
  for log in "$dir"/log/*.log; do [ -f "$log" ] && { echo "--- $log" >&2; tail -5 "$log" >&2; }; done
  exit 1
}

# Waits up to $1 tenths of a second for the command after it to succeed.
within() {
  local tenths=$1
  shift
  for ((i = 0; i < tenths; i++)); do
    "$@" >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  return 1
}

# Ends the processes the pid files name, those that still run: TERM, then KILL for those that
# still run a second later (a zombie waiting for its reaper counts as ended).
end_processes() {
  local pids=() pid
  for file in "$@"; do
    pid=$(cat "$file" 2>/dev/null) || continue
    [[ "$pid" =~ ^[0-9]+$ ]] && kill -TERM "$pid" 2>/dev/null && pids+=("$pid")
  done
  running() {
    for pid in "${pids[@]}"; do
      [ -e "/proc/$pid" ] && [ "$(awk '{print $3}' "/proc/$pid/stat" 2>/dev/null)" != Z ] && return 0
    done
    return 1
  }
  for ((i = 0; i < 10; i++)); do running || return 0; sleep 0.1; done
  for pid in "${pids[@]}"; do kill -KILL "$pid" 2>/dev/null; done
  return 0
}

up() {
  [ "$(id -u)" -eq 0 ] || fail "needs root"
  local ns="mxgl-$$" volume="mxvol$$"
  mkdir -p "$dir"/{state,brick,a,b,log} || fail "cannot make $dir"
  echo "$ns" >"$dir/netns"
  echo "$volume" >"$dir/volume"
  # The brick on a small tmpfs of its own: GlusterFS needs extended attributes there, which
  # the file system of a temporary directory (an overlay in a container) may not give.
  mount -t tmpfs -o size=64m,mode=0755 mxbrick "$dir/brick" || fail "cannot mount the brick's tmpfs"
  # The server's address on a veth pair of its own namespace; each client's namespace
  # reaches it over a veth pair of its own.
  ip netns add "$ns" && ip netns add "$ns-a" && ip netns add "$ns-b" ||
    fail "cannot make the network namespaces"
  ip -n "$ns" link set lo up && ip -n "$ns" link add mxsrv type veth peer name mxsrv2 &&
    ip -n "$ns" addr add "$server/32" dev mxsrv && ip -n "$ns" link set mxsrv up &&
    ip -n "$ns" link set mxsrv2 up ||
    fail "cannot give the server its address"
  local net=8
  for client in a b; do
    ip -n "$ns" link add "mx$client" type veth peer name mxhost netns "$ns-$client" &&
      ip -n "$ns" addr add "10.213.$net.1/30" dev "mx$client" &&
      ip -n "$ns" link set "mx$client" up &&
      ip -n "$ns-$client" link set lo up &&
      ip -n "$ns-$client" addr add "10.213.$net.2/30" dev mxhost &&
      ip -n "$ns-$client" link set mxhost up &&
      ip -n "$ns-$client" route add "$server/32" via "10.213.$net.1" ||
      fail "cannot link client $client to the server"
    net=$((net + 1))
  done
  {
    echo "volume management"
    echo "    type mgmt/glusterd"
    echo "    option working-directory $dir/state"
    echo "    option transport-type socket"
    echo "    option transport.socket.bind-address $server"
    echo "    option transport.socket.listen-port 24007"
    echo "    option glusterd-sockfile $dir/glusterd.socket"
    echo "    option ping-timeout 0"
    echo "    option event-threads 1"
    echo "end-volume"
  } >"$dir/glusterd.vol"
  local in_ns=(nsenter "--net=/run/netns/$ns")
  "${in_ns[@]}" glusterd -f "$dir/glusterd.vol" -p "$dir/glusterd.pid" \
    -l "$dir/log/glusterd.log" || fail "glusterd did not start"
  local cli=("${in_ns[@]}" gluster "--glusterd-sock=$dir/glusterd.socket" --mode=script
    "--log-file=$dir/log/cli.log")
  within 100 "${cli[@]}" volume create "$volume" "$server:$dir/brick" force ||
    fail "the volume was not made"
  for option in ${MX_GLUSTER_OPTIONS:-}; do
    "${cli[@]}" volume set "$volume" "${option%%=*}" "${option#*=}" >/dev/null ||
      fail "cannot set $option"
  done
  "${cli[@]}" volume start "$volume" >/dev/null || fail "the volume did not start"
  for client in a b; do
    nsenter "--net=/run/netns/$ns-$client" glusterfs "--volfile-server=$server" \
      "--volfile-id=$volume" --direct-io-mode=enable "--pid-file=$dir/$client.pid" \
      "--log-file=$dir/log/$client.log" "$dir/$client" || fail "client $client did not mount"
  done
  # Both clients serve the volume: what one writes, the other reads.
  within 100 test "$(stat -f -c %T "$dir/b" 2>/dev/null)" = fuseblk || fail "no mount at $dir/b"
  echo ready >"$dir/a/.probe" 2>/dev/null
  within 100 grep -q ready "$dir/b/.probe" || fail "the two mounts do not share the volume"
  rm -f "$dir/a/.probe"
}

down() {
  local ns volume brick
  ns=$(cat "$dir/netns" 2>/dev/null) || return 0
  volume=$(cat "$dir/volume" 2>/dev/null)
  for client in a b; do mountpoint -q "$dir/$client" && umount -l "$dir/$client"; done
  # The clients, the brick's server as glusterd recorded it, and glusterd.
  local pidfiles=("$dir/a.pid" "$dir/b.pid" "$dir/glusterd.pid")
  [ -n "$volume" ] && pidfiles+=(/var/run/gluster/vols/"$volume"/*.pid)
  end_processes "${pidfiles[@]}"
  [ -n "$volume" ] && rm -rf "/var/run/gluster/vols/$volume"
  mountpoint -q "$dir/brick" && umount -l "$dir/brick"
  for n in "$ns" "$ns-a" "$ns-b"; do ip netns del "$n" 2>/dev/null; done
  brick=${dir#/}
  rm -f "/var/log/glusterfs/bricks/${brick//\//-}-brick.log"
  rm -f "$dir/netns"
}

case "$action" in
  up) up ;;
  down) down ;;
  guard)
    cat >/dev/null
    down
    # Its maker may be gone (a test that crashed): the directory goes too, once nothing is
    # mounted in it.
    mountpoint -q "$dir/a" || mountpoint -q "$dir/b" || mountpoint -q "$dir/brick" || rm -rf "$dir"
    ;;
  cut)
    ns=$(cat "$dir/netns") || fail "no volume at $dir"
    ip -n "$ns-${3:?which client}" link set mxhost down || fail "cannot cut client $3"
    ;;
  *) fail "unknown action $action" ;;
esac
