#!/usr/bin/env bash
# A GlusterFS volume served inside a network namespace of its own and mounted twice, as the
# clients of two machines mount it, for the tests of one board across machines.  GlusterFS
# refuses a brick on a loopback address, so the namespace gets a veth pair whose addresses
# exist only inside it; nothing listens outside, and the traffic never leaves it.
#   gluster_volume.sh up DIR      DIR/a and DIR/b become the two mounts (direct-io-mode=enable)
#   gluster_volume.sh down DIR    unmounts, ends every process up started, removes the
#                                 namespace and what GlusterFS kept of the volume
#   gluster_volume.sh guard DIR   waits for the end of its standard input, then does down:
#                                 a test that dies without cleaning up still leaves nothing
# Needs root, ip, nsenter and the glusterfs-server package.  DIR must be empty and is left
# for its maker to remove.
set -uo pipefail
action=${1:?usage: gluster_volume.sh up|down|guard DIR}
dir=${2:?usage: gluster_volume.sh up|down|guard DIR}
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
  ip netns add "$ns" || fail "cannot make the network namespace"
  ip -n "$ns" link add mxg0 type veth peer name mxg1 &&
    ip -n "$ns" addr add "$server/24" dev mxg0 &&
    ip -n "$ns" addr add 10.213.7.2/24 dev mxg1 &&
    ip -n "$ns" link set lo up && ip -n "$ns" link set mxg0 up && ip -n "$ns" link set mxg1 up ||
    fail "cannot set up the veth pair"
  cat >"$dir/glusterd.vol" <<EOF
volume management
    type mgmt/glusterd
    option working-directory $dir/state
    option transport-type socket
    option transport.socket.bind-address $server
    option transport.socket.listen-port 24007
    option glusterd-sockfile $dir/glusterd.socket
    option ping-timeout 0
    option event-threads 1
end-volume
EOF
  local in_ns=(nsenter "--net=/run/netns/$ns")
  "${in_ns[@]}" glusterd -f "$dir/glusterd.vol" -p "$dir/glusterd.pid" \
    -l "$dir/log/glusterd.log" || fail "glusterd did not start"
  local cli=("${in_ns[@]}" gluster "--glusterd-sock=$dir/glusterd.socket" --mode=script
    "--log-file=$dir/log/cli.log")
  within 100 "${cli[@]}" volume create "$volume" "$server:$dir/brick" force ||
    fail "the volume was not made"
  "${cli[@]}" volume start "$volume" >/dev/null || fail "the volume did not start"
  for client in a b; do
    "${in_ns[@]}" glusterfs "--volfile-server=$server" "--volfile-id=$volume" \
      --direct-io-mode=enable "--pid-file=$dir/$client.pid" "--log-file=$dir/log/$client.log" \
      "$dir/$client" || fail "client $client did not mount"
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
  ip netns del "$ns" 2>/dev/null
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
    ;;
  *) fail "unknown action $action" ;;
esac
