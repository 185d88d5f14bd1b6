#!/usr/bin/env bash
# A FAT volume through fusefat, or an exFAT one through exfat-fuse on a loop
# device, for the window's repair test (tst_ui_interrupted_on_fuse), in the
# caller's mount namespace, and a batch of the command line killed on it
# between two steps of one rename.
#
#   fuse_volume_kill.sh mount KIND IMAGE DIR     make the image (vfat, exfat) and mount it on DIR
#   fuse_volume_kill.sh remount KIND IMAGE DIR   unmount DIR and mount IMAGE there again
#   fuse_volume_kill.sh unmount KIND IMAGE DIR
#   fuse_volume_kill.sh kill CLI STATE DIR POINT LISTED NEW -- ARGUMENTS...
#                                                as kill_between_steps (tests/cli/step_kill.sh)
# Exit 77: the volume cannot be had here. The loop device of an exFAT
# image is kept in IMAGE.loop between the calls.
set -u
here=$(dirname "$0")

mount_volume() {
    local kind=$1 image=$2 dir=$3 loop
    case $kind in
    vfat)
        # fusefat serves from the background.
        fusefat -o rw+ "$image" "$dir" >/dev/null 2>&1 || exit 77
        ;;
    exfat)
        loop=$(losetup -f --show "$image" 2>/dev/null) || exit 77
        echo "$loop" >"$image.loop"
        mount.exfat-fuse "$loop" "$dir" >/dev/null 2>&1 || exit 77
        ;;
    esac
    # Mounted once the mount table says so.
    local tries=0
    until mountpoint -q "$dir"; do
        tries=$((tries + 1))
        [ $tries -lt 200 ] || exit 77
        sleep 0.05
    done
}

unmount_volume() {
    local image=$2 dir=$3
    if mountpoint -q "$dir"; then
        fusermount -u "$dir" 2>/dev/null || umount "$dir" 2>/dev/null || umount -l "$dir"
    fi
    if [ -f "$image.loop" ]; then
        losetup -d "$(cat "$image.loop")" 2>/dev/null
        rm -f "$image.loop"
    fi
}

case $1 in
mount)
    rm -f "$3"
    truncate -s 32M "$3" || exit 77
    case $2 in
    vfat) command -v fusefat >/dev/null && mkfs.vfat "$3" >/dev/null 2>&1 || exit 77 ;;
    exfat) command -v mount.exfat-fuse >/dev/null && mkfs.exfat "$3" >/dev/null 2>&1 || exit 77 ;;
    *) exit 77 ;;
    esac
    mkdir -p "$4"
    mount_volume "$2" "$3" "$4"
    ;;
remount)
    unmount_volume "$2" "$3" "$4"
    mount_volume "$2" "$3" "$4"
    ;;
unmount)
    unmount_volume "$2" "$3" "$4"
    ;;
kill)
    shift
    . "$here/../cli/step_kill.sh"
    kill_between_steps "$@"
    ;;
esac
