#!/usr/bin/env bash
# Makes a small volume of one kind, mounts it (FUSE drivers for the kinds
# that ignore case) and runs a command with MARV_VOLUME_DIR pointing at it;
# unmounts and removes everything on every way out. Meant to run as root
# inside `unshare -m`. The sshfs kind is a network share: an ext4 image
# exported by an sshd of its own on 127.0.0.1, with a key made for the run,
# in a network namespace of its own (no port is shared with anything).
#   case_volume.sh exfat|vfat|ntfs|ext4|tmpfs|xfs|btrfs|sshfs COMMAND [ARGS...]
# Exits with the command's status, or 77 when the volume cannot be made or mounted.
# The FUSE drivers run in the foreground with their standard error in
# MARV_VOLUME_LOG (exfat-fuse only keeps it with its request trace, -d): a
# driver that ends while mounted leaves the volume "not connected", and its
# last words there say why.
# env: MARV_VOLUME_SIZE   size of the volume (default 32M)
#      MARV_VOLUME_INODES inodes of an ext4 volume (default: what mkfs.ext4 gives that size)
#      MARV_VOLUME_TIMING=1  exfat-fuse without its request trace, as a user runs it (benchmarks)
set -u
kind=$1
shift

if [ "$kind" = sshfs ] && [ -z "${MARV_VOLUME_OWN_NETWORK:-}" ]; then
    if ! unshare -n true 2>/dev/null; then
        echo "case_volume.sh: cannot take a network namespace (unshare -n)" >&2
        exit 77
    fi
    MARV_VOLUME_OWN_NETWORK=1 exec unshare -n bash "$0" "$kind" "$@"
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/marv-volume.XXXXXX") || exit 77
image=$work/image
mnt=$work/mnt
log=$work/driver.log
loop=
mounted=
kernel_mount=
driver=
sshd_pid=
export_mounted=
run_covered=

cleanup() {
    cd /
    if [ -n "$kernel_mount" ]; then
        umount "$mnt" 2>/dev/null || umount -l "$mnt"
    elif [ -n "$mounted" ]; then
        for _ in 1 2 3 4 5; do
            fusermount -u "$mnt" 2>/dev/null && break
            sleep 0.2
        done
        mountpoint -q "$mnt" && fusermount -u -z "$mnt"
    fi
    [ -n "$driver" ] && wait "$driver" 2>/dev/null
    if [ -n "$sshd_pid" ]; then
        kill "$sshd_pid" 2>/dev/null
        wait "$sshd_pid" 2>/dev/null
    fi
    [ -n "$run_covered" ] && umount /run 2>/dev/null
    [ -n "$export_mounted" ] && { umount "$work/export" 2>/dev/null || umount -l "$work/export"; }
    [ -n "$loop" ] && losetup -d "$loop" 2>/dev/null
    rm -rf --one-file-system "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM HUP

# Starts a FUSE driver in the foreground and waits until it has mounted or ended.
start_driver() { # what-it-is COMMAND...
    local what=$1
    shift
    "$@" >"$log" 2>&1 &
    driver=$!
    until mountpoint -q "$mnt"; do
        if ! kill -0 "$driver" 2>/dev/null; then
            wait "$driver" 2>/dev/null
            driver=
            sed 's/^/  /' "$log" >&2
            skip "$what"
        fi
        sleep 0.05
    done
}

skip() {
    echo "case_volume.sh: $*" >&2
    exit 77
}

mount --make-rprivate / 2>/dev/null
mkdir "$mnt"
truncate -s "${MARV_VOLUME_SIZE:-32M}" "$image"
case $kind in
exfat)
    mkfs.exfat "$image" >/dev/null 2>&1 || skip "mkfs.exfat failed (apt-get install exfatprogs)"
    loop=$(losetup -f --show "$image" 2>&1) || { loop=; skip "no loop device: $loop"; }
    why="mount.exfat-fuse failed (apt-get install exfat-fuse; needs /dev/fuse)"
    if [ -n "${MARV_VOLUME_TIMING:-}" ]; then
        mount.exfat-fuse "$loop" "$mnt" >/dev/null 2>&1 || skip "$why"
    else
        start_driver "$why" mount.exfat-fuse -d "$loop" "$mnt"
    fi
    ;;
vfat)
    mkfs.vfat "$image" >/dev/null 2>&1 || skip "mkfs.vfat failed (apt-get install dosfstools)"
    start_driver "fusefat failed (apt-get install fusefat; needs /dev/fuse)" fusefat -f -o rw+ "$image" "$mnt"
    ;;
ntfs)
    mkntfs -F -Q "$image" >/dev/null 2>&1 || skip "mkntfs failed (apt-get install ntfs-3g)"
    # On a loop device, as a real disk would be: the mount is then "fuseblk".
    loop=$(losetup -f --show "$image" 2>&1) || { loop=; skip "no loop device: $loop"; }
    ntfs-3g "$loop" "$mnt" >/dev/null 2>&1 || skip "ntfs-3g failed (apt-get install ntfs-3g; needs /dev/fuse)"
    ;;
ext4)
    mkfs.ext4 -q -F ${MARV_VOLUME_INODES:+-N "$MARV_VOLUME_INODES"} "$image" >/dev/null 2>&1 || skip "mkfs.ext4 failed (apt-get install e2fsprogs)"
    loop=$(losetup -f --show "$image" 2>&1) || { loop=; skip "no loop device: $loop"; }
    mount "$loop" "$mnt" || skip "cannot mount ext4 here"
    kernel_mount=1
    ;;
xfs)
    # mkfs.xfs makes nothing under 300 MB; the image file stays sparse.
    truncate -s 320M "$image"
    mkfs.xfs -q -f "$image" >/dev/null 2>&1 || skip "mkfs.xfs failed (apt-get install xfsprogs)"
    loop=$(losetup -f --show "$image" 2>&1) || { loop=; skip "no loop device: $loop"; }
    mount -t xfs "$loop" "$mnt" || skip "cannot mount xfs here"
    kernel_mount=1
    ;;
btrfs)
    truncate -s 128M "$image"
    mkfs.btrfs -q -f "$image" >/dev/null 2>&1 || skip "mkfs.btrfs failed (apt-get install btrfs-progs)"
    loop=$(losetup -f --show "$image" 2>&1) || { loop=; skip "no loop device: $loop"; }
    mount -t btrfs "$loop" "$mnt" || skip "cannot mount btrfs here"
    kernel_mount=1
    ;;
sshfs)
    command -v sshfs >/dev/null || skip "no sshfs (apt-get install sshfs)"
    [ -x /usr/sbin/sshd ] || skip "no sshd (apt-get install openssh-server)"
    ip link set lo up 2>/dev/null || skip "cannot bring up the loopback interface (apt-get install iproute2)"
    mkfs.ext4 -q -F "$image" >/dev/null 2>&1 || skip "mkfs.ext4 failed (apt-get install e2fsprogs)"
    loop=$(losetup -f --show "$image" 2>&1) || { loop=; skip "no loop device: $loop"; }
    mkdir "$work/export"
    mount "$loop" "$work/export" || skip "cannot mount the exported ext4 image"
    export_mounted=1
    ssh-keygen -q -t ed25519 -N '' -f "$work/host_key" || skip "ssh-keygen failed"
    ssh-keygen -q -t ed25519 -N '' -f "$work/client_key" || skip "ssh-keygen failed"
    cp "$work/client_key.pub" "$work/authorized_keys"
    # sshd's privilege separation needs /run/sshd: a /run of this namespace's own.
    mount -t tmpfs -o size=64k,mode=755 tmpfs /run || skip "cannot cover /run"
    run_covered=1
    mkdir -m 755 /run/sshd
    cat >"$work/sshd_config" <<CONFIG
ListenAddress 127.0.0.1
Port 22
HostKey $work/host_key
PidFile $work/sshd.pid
AuthorizedKeysFile $work/authorized_keys
StrictModes no
PermitRootLogin prohibit-password
PasswordAuthentication no
KbdInteractiveAuthentication no
UsePAM no
Subsystem sftp internal-sftp
CONFIG
    /usr/sbin/sshd -D -e -f "$work/sshd_config" 2>"$work/sshd.log" &
    sshd_pid=$!
    # Ready once it listens; a dead sshd ends the wait at once.
    for _ in $(seq 100); do
        kill -0 "$sshd_pid" 2>/dev/null || skip "sshd did not start: $(cat "$work/sshd.log")"
        (exec 3<>/dev/tcp/127.0.0.1/22) 2>/dev/null && break
        sleep 0.05
    done
    sshfs -F /dev/null -o IdentityFile="$work/client_key",BatchMode=yes,StrictHostKeyChecking=no \
        -o UserKnownHostsFile=/dev/null,LogLevel=ERROR \
        "root@127.0.0.1:$work/export" "$mnt" >"$work/sshfs.log" 2>&1 \
        || skip "sshfs failed: $(cat "$work/sshfs.log") $(cat "$work/sshd.log")"
    ;;
tmpfs)
    mount -t tmpfs -o size="${MARV_VOLUME_SIZE:-32M}" tmpfs "$mnt" || skip "cannot mount a tmpfs here"
    kernel_mount=1
    ;;
*)
    skip "unknown volume kind $kind"
    ;;
esac
mounted=1
mountpoint -q "$mnt" || skip "$kind did not mount"

MARV_VOLUME_DIR=$mnt MARV_VOLUME_LOG=${driver:+$log} "$@"
status=$?
exit $status
