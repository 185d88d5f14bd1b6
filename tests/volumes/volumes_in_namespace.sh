#!/bin/bash
# Runs a volume test binary inside a private mount namespace after making real
# mounts for it: a labelled ext4 image (read-only), a read-only bind of a
# directory on it, a tmpfs whose mount point holds a space, an exFAT image
# through exfat-fuse, a FAT image through fusefat under /media, and a FUSE
# mount whose daemon is stopped, which hangs whoever touches it, and a loop
# device over an image file on the FAT mount, which no one must read. /run is
# covered by a small tmpfs there, holding udev's record of the ext4 image
# alone, with a label other than the one on the image: the exFAT image has
# no record, so what it holds must be read from the device itself. Whatever
# was made is undone on every way out.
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
fuse_backed_loop=
run_covered=
frozen_pid=

cleanup() {
    [ -n "$run_covered" ] && umount /run 2>/dev/null
    if [ -n "$frozen_pid" ]; then
        kill -CONT "$frozen_pid" 2>/dev/null
        fusermount -u "$top/frozen" 2>/dev/null || umount -l "$top/frozen" 2>/dev/null
        wait "$frozen_pid" 2>/dev/null
    fi
    # It holds a file open on the FAT mount, which would not unmount.
    [ -n "$fuse_backed_loop" ] && losetup -d "$fuse_backed_loop" 2>/dev/null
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
            # Made outside and copied by plain writes: fusefat cannot extend a
            # file by truncate or a seek, and misplaces mkfs's first sector.
            truncate -s 1M "$top/nested.img"
            if mkfs.vfat -n NESTED "$top/nested.img" >/dev/null 2>&1 && cat "$top/nested.img" >/media/stick/nested.img; then
                fuse_backed_loop=$(losetup -f --show /media/stick/nested.img) || fuse_backed_loop=
                [ -n "$fuse_backed_loop" ] && export MARV_FUSE_BACKED_LOOP=$fuse_backed_loop
            fi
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

# udev's record as udev writes it (/run/udev/data/bMAJOR:MINOR), here for
# the ext4 image only; without udev on the machine nothing else is there.
if mount -t tmpfs -o size=64k,mode=755 tmpfs /run; then
    run_covered=1
    if [ -n "${MARV_EXT4_LOOP:-}" ]; then
        mkdir -p /run/udev/data
        printf '%s\n' 'I:1' 'E:ID_FS_TYPE=ext4' 'E:ID_FS_LABEL_ENC=Udev\x20says\x2fMarv' \
            >"/run/udev/data/b$(lsblk -dno MAJ:MIN "$MARV_EXT4_LOOP" | tr -d ' ')"
        export MARV_UDEV_RECORD=1
    fi
fi

export MARV_MOUNTS=$top
"$bin" "$@"
