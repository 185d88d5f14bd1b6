#!/bin/bash
# Runs a volume test binary inside a private mount namespace after making real
# mounts for it: a labelled ext4 image (read-only), a read-only bind of a
# directory on it, a tmpfs whose mount point holds a space, an exFAT image
# through exfat-fuse, a FAT image through fusefat under /media, and a FUSE
# mount whose daemon is stopped, which hangs whoever touches it. /dev is
# covered by a small tmpfs there so that /dev/disk/by-label can be made the
# way udev would make it. Whatever was made is undone on every way out.
# Usage: volumes_in_namespace.sh TEST-BINARY [gtest arguments]
set -u

if [ "${1:-}" != "--inside" ]; then
    bin=$1
    shift
    if [ "$(id -u)" != 0 ]; then
        MARV_MOUNTS_SKIP="making mounts needs root" exec "$bin" "$@"
    fi
    if ! unshare -m --propagation private true 2>/dev/null; then
        MARV_MOUNTS_SKIP="unshare -m is not allowed here" exec "$bin" "$@"
    fi
    exec unshare -m --propagation private bash "$0" --inside "$bin" "$@"
fi
shift
bin=$1
shift

top=$(mktemp -d "${TMPDIR:-/tmp}/marv-volumes.XXXXXX")
fuse_mounts=()
loops=()
dev_covered=
frozen_pid=

cleanup() {
    [ -n "$dev_covered" ] && umount /dev 2>/dev/null
    if [ -n "$frozen_pid" ]; then
        kill -CONT "$frozen_pid" 2>/dev/null
        fusermount -u "$top/frozen" 2>/dev/null || umount -l "$top/frozen" 2>/dev/null
        wait "$frozen_pid" 2>/dev/null
    fi
    for m in "${fuse_mounts[@]}"; do fusermount -u "$m" 2>/dev/null || umount -l "$m" 2>/dev/null; done
    umount "$top/robind" 2>/dev/null
    umount "$top/disk" 2>/dev/null
    umount "$top/ram disk" 2>/dev/null
    for l in "${loops[@]}"; do losetup -d "$l" 2>/dev/null; done
    rm -rf --one-file-system "$top"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

note() { echo "volumes_in_namespace: $*" >&2; }

mkdir -p "$top/populate/sub" "$top/populate/Sub" "$top/disk" "$top/robind" "$top/ram disk" "$top/exfat" "$top/frozen"
truncate -s 8M "$top/disk.img"
if mkfs.ext4 -q -F -L "Marv Disk" -d "$top/populate" "$top/disk.img" >/dev/null 2>&1; then
    disk_loop=$(losetup -f --show "$top/disk.img") && loops+=("$disk_loop")
    if [ -n "${disk_loop:-}" ] && mount -o ro "$disk_loop" "$top/disk"; then
        export MARV_EXT4_LOOP=$disk_loop
        mount --bind "$top/disk/sub" "$top/robind" && mount -o remount,bind,ro "$top/robind"
    else
        note "could not mount the ext4 image"
    fi
else
    note "mkfs.ext4 failed"
fi

mount -t tmpfs -o size=1m tmpfs "$top/ram disk" || note "could not mount a tmpfs"

if [ -e /dev/fuse ] && command -v mount.exfat-fuse >/dev/null && command -v mkfs.exfat >/dev/null; then
    truncate -s 8M "$top/exfat.img"
    if mkfs.exfat -L ExVol "$top/exfat.img" >/dev/null 2>&1; then
        exfat_loop=$(losetup -f --show "$top/exfat.img") && loops+=("$exfat_loop")
        if [ -n "${exfat_loop:-}" ] && mount.exfat-fuse "$exfat_loop" "$top/exfat" >/dev/null 2>&1; then
            fuse_mounts+=("$top/exfat")
            export MARV_EXFAT_LOOP=$exfat_loop
        fi
    fi
fi

if [ -e /dev/fuse ] && command -v fusefat >/dev/null && command -v mkfs.vfat >/dev/null && [ -d /media ]; then
    truncate -s 8M "$top/fat.img"
    if mkfs.vfat -n FATVOL "$top/fat.img" >/dev/null 2>&1 && mount -t tmpfs -o size=64k tmpfs /media; then
        mkdir -p /media/stick
        if fusefat -o rw+ "$top/fat.img" /media/stick >/dev/null 2>&1; then
            fuse_mounts+=("/media/stick")
            export MARV_FAT_MOUNT=/media/stick
        fi
    fi
fi

if [ -e /dev/fuse ] && command -v fusefat >/dev/null && command -v mkfs.vfat >/dev/null; then
    truncate -s 1M "$top/frozen.img"
    if mkfs.vfat "$top/frozen.img" >/dev/null 2>&1; then
        fusefat -f -o rw+ "$top/frozen.img" "$top/frozen" >/dev/null 2>&1 &
        frozen_pid=$!
        for _ in $(seq 50); do
            grep -q " $top/frozen " /proc/self/mountinfo && break
            sleep 0.1
        done
        if grep -q " $top/frozen " /proc/self/mountinfo; then
            kill -STOP "$frozen_pid"
            export MARV_FROZEN_MOUNT=$top/frozen
        fi
    fi
fi

# A /dev of our own with the loop devices and the links udev would make.
if mount -t tmpfs -o size=64k,mode=755 tmpfs /dev; then
    dev_covered=1
    mknod -m 666 /dev/null c 1 3
    mknod -m 666 /dev/zero c 1 5
    mknod -m 666 /dev/urandom c 1 9
    mkdir -p /dev/disk/by-label
    for l in "${loops[@]}"; do
        n=${l#/dev/loop}
        mknod -m 660 "$l" b 7 "$n"
    done
    [ -n "${MARV_EXT4_LOOP:-}" ] && ln -s "../../${MARV_EXT4_LOOP#/dev/}" '/dev/disk/by-label/Marv\x20Disk'
    [ -n "${MARV_EXFAT_LOOP:-}" ] && ln -s "../../${MARV_EXFAT_LOOP#/dev/}" /dev/disk/by-label/ExVol
    export MARV_BY_LABEL=1
fi

export MARV_MOUNTS=$top
"$bin" "$@"
