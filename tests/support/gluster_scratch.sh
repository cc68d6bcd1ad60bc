#!/usr/bin/env bash
# A GlusterFS of its own for one test or benchmark run: glusterd and one volume on a
# loopback address, FUSE-mounted for two "machines" (a mount namespace each), and a
# command run on machine A while it lasts.
#
#   gluster_scratch.sh dist|replica safe|default COMMAND [ARGS...]
#
# safe: the settings the README gives (performance.stat-prefetch off on the volume,
# direct-io-mode=enable,attribute-timeout=0 on every mount); default: GlusterFS's own.
# The command runs in machine A's mount namespace with
#   GW_GLUSTER_MOUNT    the volume's mount point (the same path on both machines)
#   GW_GLUSTER_OTHER_NS machine B's mount namespace (/proc/PID/ns/mnt), for setns(2)
#   GW_GLUSTER_BRICKS   the bricks' directories, blank-separated (what is on disk)
# and its exit status is the script's. Exit 77 with the reason on standard error where
# this machine cannot run it (not root, no FUSE, no GlusterFS, no namespaces).
#
# Everything lives in new mount, PID and network namespaces: the volume's daemons, its
# ports and sockets, and /var/lib/glusterd, /var/run/gluster and /var/log/glusterfs
# (bind-mounted from a scratch directory) are this run's alone, so runs at the same
# time never meet, and when the run ends or is killed every daemon and mount goes with
# the namespaces.
set -euo pipefail

skip() { echo "gluster_scratch: $*" >&2; exit 77; }

if [ "${GW_GLUSTER_INSIDE:-}" != 1 ]; then
    [ $# -ge 3 ] || { echo "usage: $0 dist|replica safe|default COMMAND [ARGS...]" >&2; exit 2; }
    [ "$(id -u)" -eq 0 ] || skip "needs root (glusterd, FUSE mounts, namespaces)"
    for tool in glusterd gluster mount.glusterfs unshare nsenter ip; do
        command -v "$tool" >/dev/null || skip "$tool is not installed (Debian: glusterfs-server glusterfs-client fuse3 iproute2)"
    done
    [ -c /dev/fuse ] || skip "no /dev/fuse"
    grep -qw fuse /proc/filesystems || modprobe fuse 2>/dev/null || skip "the kernel has no FUSE"
    unshare --mount --pid --net --fork --mount-proc true 2>/dev/null || skip "cannot make mount, PID and network namespaces"
    # --kill-child: when this script is killed, the namespace's first process and so
    # every process in it go too.
    exec env GW_GLUSTER_INSIDE=1 unshare --mount --pid --net --fork --kill-child \
        --propagation private --mount-proc bash "$0" "$@"
fi

kind=$1 settings=$2
shift 2
scratch=$(mktemp -d "${TMPDIR:-/tmp}/gw-gluster.XXXXXX")
trap 'cd /; umount -l "$scratch"/mnt 2>/dev/null || true; rm -rf "$scratch"' EXIT
# A step that fails says what glusterd said about it.
trap 'echo "gluster_scratch: failed at line $LINENO; glusterd said:" >&2; tail -n 20 "$scratch"/log/glusterd.log >&2 2>/dev/null' ERR
mkdir -p "$scratch"/{lib,run,log,mnt,b1,b2}
for d in lib:/var/lib/glusterd run:/var/run/gluster log:/var/log/glusterfs; do
    mkdir -p "${d#*:}"
    mount --bind "$scratch/${d%%:*}" "${d#*:}"
done
# glusterd refuses 127.0.0.1 for a brick; any other loopback address is taken.
ip link set lo up
ip addr add 127.0.0.2/32 dev lo
host=127.0.0.2
# The command socket is this run's too: glusterd's default, /var/run/glusterd.socket,
# is one path for every mount namespace of the machine.
sock=/var/run/gluster/glusterd.socket
gluster() { command gluster --glusterd-sock="$sock" "$@"; }
glusterd --log-file="$scratch/log/glusterd.log" --xlator-option "management.glusterd-sockfile=$sock"
for _ in $(seq 1 600); do
    gluster --mode=script pool list >/dev/null 2>&1 && break
    sleep 0.1
done
case $kind in
dist) bricks="$scratch/b1"; gluster --mode=script volume create gw "$host:$scratch/b1" force >/dev/null ;;
replica) bricks="$scratch/b1 $scratch/b2"
         gluster --mode=script volume create gw replica 2 "$host:$scratch/b1" "$host:$scratch/b2" force >/dev/null ;;
*) echo "gluster_scratch: volume kind $kind?" >&2; exit 2 ;;
esac
mount_opts=()
if [ "$settings" = safe ]; then
    gluster --mode=script volume set gw performance.stat-prefetch off >/dev/null
    mount_opts=(-o direct-io-mode=enable,attribute-timeout=0)
fi
gluster --mode=script volume start gw >/dev/null

# Machine B: a mount namespace of its own holding its mount, kept by a sleeping process.
ready=$scratch/b.ready
unshare --mount --propagation private bash -c '
    mount -t glusterfs "$@" && echo $$ > "'"$ready"'.tmp" && mv "'"$ready"'.tmp" "'"$ready"'" && exec sleep infinity' \
    b "${mount_opts[@]}" "$host:/gw" "$scratch/mnt" &
for _ in $(seq 1 300); do [ -f "$ready" ] && break; sleep 0.1; done
[ -f "$ready" ] || { echo "gluster_scratch: machine B could not mount the volume" >&2; exit 1; }
# Machine A: this namespace.
mount -t glusterfs "${mount_opts[@]}" "$host:/gw" "$scratch/mnt"

set +e
GW_GLUSTER_MOUNT=$scratch/mnt GW_GLUSTER_OTHER_NS=/proc/$(cat "$ready")/ns/mnt GW_GLUSTER_BRICKS=$bricks "$@"
status=$?
exit $status
