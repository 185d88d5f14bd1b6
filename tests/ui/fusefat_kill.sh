#!/usr/bin/env bash
# A FAT volume through fusefat for the window's repair test
# (tst_ui_interrupted_fusefat), in the caller's mount namespace, and a
# batch of the command line killed on it between two steps of one rename.
#
#   fusefat_kill.sh mount IMAGE DIR          make the image and mount it on DIR
#   fusefat_kill.sh remount IMAGE DIR        unmount DIR and mount IMAGE there again
#   fusefat_kill.sh unmount DIR
#   fusefat_kill.sh kill CLI STATE DIR POINT LISTED NEW -- ARGUMENTS...
#                                            as kill_between_steps (tests/cli/step_kill.sh)
# Exit 77: the volume cannot be had here.
set -u
here=$(dirname "$0")

# fusefat serves from the background; mounted once the mount table says so.
mount_fusefat() {
    local image=$1 dir=$2
    fusefat -o rw+ "$image" "$dir" >/dev/null 2>&1 || exit 77
    local tries=0
    until mountpoint -q "$dir"; do
        tries=$((tries + 1))
        [ $tries -lt 200 ] || exit 77
        sleep 0.05
    done
}

unmount_fusefat() {
    local dir=$1
    mountpoint -q "$dir" || return 0
    fusermount -u "$dir" 2>/dev/null || umount "$dir" 2>/dev/null || umount -l "$dir"
}

case $1 in
mount)
    command -v fusefat >/dev/null && command -v mkfs.vfat >/dev/null || exit 77
    rm -f "$2"
    truncate -s 32M "$2" && mkfs.vfat "$2" >/dev/null 2>&1 || exit 77
    mkdir -p "$3"
    mount_fusefat "$2" "$3"
    ;;
remount)
    unmount_fusefat "$3"
    mount_fusefat "$2" "$3"
    ;;
unmount)
    unmount_fusefat "$2"
    ;;
kill)
    shift
    . "$here/../cli/step_kill.sh"
    kill_between_steps "$@"
    ;;
esac
