#!/usr/bin/env bash
# Undo after a remount: on each kind of volume (exFAT through exfat-fuse on a
# loop device, FAT through fusefat on the image, NTFS through ntfs-3g, ext4),
# a batch of 24 files (a full one, and one killed by SIGKILL at its 10th
# rename), then the volume unmounted and mounted again (another loop device
# for the kinds that use one, so another device number), then --undo: every
# file is back under its listed name with its content. Runs in a mount
# namespace of its own (unshare -m); every mount, loop device and folder is
# cleaned up on every exit path.
#
#   tests/cli/remount_undo.sh CLI [KIND...]      (as root; exit 77: skipped)
set -u
cli=$1
shift
kinds=("$@")
[ ${#kinds[@]} -gt 0 ] || kinds=(exfat vfat ntfs ext4)
[ "$(id -u)" = 0 ] || { echo "remount_undo.sh: needs root (loop devices, mounts)" >&2; exit 77; }
if [ -z "${MARV_REMOUNT_IN_NAMESPACE:-}" ]; then
    MARV_REMOUNT_IN_NAMESPACE=1 exec unshare -m bash "$0" "$cli" "${kinds[@]}"
fi
mount --make-rprivate / 2>/dev/null

work=$(mktemp -d "${TMPDIR:-/tmp}/marv-remount.XXXXXX") || exit 77
mnt=$work/mnt
state=$work/state
loop=
driver=
spare=
held=
cleanup() {
    cd /
    unmount
    rm -rf --one-file-system "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM HUP

unmount() {
    if mountpoint -q "$mnt" 2>/dev/null; then
        fusermount -u "$mnt" 2>/dev/null || umount "$mnt" 2>/dev/null || umount -l "$mnt"
    fi
    if [ -n "$driver" ]; then
        wait "$driver" 2>/dev/null
        driver=
    fi
    if [ -n "$loop" ]; then
        losetup -d "$loop" 2>/dev/null
        loop=
    fi
    if [ -n "$spare" ]; then
        losetup -d "$spare" 2>/dev/null
        spare=
    fi
    if [ -n "$held" ]; then
        umount "$work/hold" 2>/dev/null
        held=
    fi
}

# Mounts $work/image (of kind $1) on $mnt; 77 when the kind cannot be had
# here. With $2 = again, the device number the last mount had is taken
# first (a loop device held, an anonymous device held by a tmpfs), as a
# remount on another machine or after other mounts would find it.
mount_image() {
    local kind=$1 image=$work/image
    if [ "${2:-}" = again ]; then
        mount -t tmpfs -o size=64k tmpfs "$work/hold" && held=1
        spare=$(losetup -f --show "$work/spare" 2>/dev/null) || spare=
    fi
    case $kind in
    exfat | ntfs | ext4)
        loop=$(losetup -f --show "$image" 2>/dev/null) || return 77
        case $kind in
        exfat) mount.exfat-fuse "$loop" "$mnt" >/dev/null 2>&1 || return 77 ;;
        ntfs) ntfs-3g "$loop" "$mnt" >/dev/null 2>&1 || return 77 ;;
        ext4) mount "$loop" "$mnt" 2>/dev/null || return 77 ;;
        esac
        ;;
    vfat)
        fusefat -f -o rw+ "$image" "$mnt" >/dev/null 2>&1 &
        driver=$!
        until mountpoint -q "$mnt"; do
            kill -0 "$driver" 2>/dev/null || { driver=; return 77; }
            sleep 0.05
        done
        ;;
    esac
}

make_image() {
    local kind=$1 image=$work/image
    rm -f "$image"
    truncate -s 32M "$image"
    case $kind in
    exfat) mkfs.exfat "$image" >/dev/null 2>&1 ;;
    vfat) mkfs.vfat "$image" >/dev/null 2>&1 ;;
    ntfs) mkntfs -F -Q "$image" >/dev/null 2>&1 ;;
    ext4) mkfs.ext4 -q -F "$image" >/dev/null 2>&1 ;;
    esac
}

listing() { (cd "$1" && for f in *; do printf '%s=%s\n' "$f" "$(cat "$f")"; done); }

failures=0
ran=0
mkdir "$mnt" "$state" "$work/hold"
truncate -s 1M "$work/spare"
for kind in "${kinds[@]}"; do
    for how in full killed; do
        make_image "$kind" || { echo "skip: $kind (no mkfs)"; continue; }
        mount_image "$kind"
        if [ $? = 77 ]; then
            unmount
            echo "skip: $kind (cannot mount here)"
            continue
        fi
        mkdir "$mnt/photos"
        for i in $(seq 10 33); do printf 'content %s' "$i" > "$mnt/photos/pic-$i.JPG"; done
        before=$(listing "$mnt/photos")
        rm -rf "$state/marvolettiskand"
        if [ $how = killed ]; then
            strace -f -qq -o /dev/null -e trace=renameat2,rename,link -e inject=renameat2,rename,link:signal=SIGKILL:when=10 \
                env XDG_STATE_HOME="$state" "$cli" -C "$mnt/photos" pic img >/dev/null 2>&1
        else
            XDG_STATE_HOME="$state" "$cli" -C "$mnt/photos" pic img >/dev/null 2>&1
        fi
        device_before=$(stat -c %d "$mnt/photos")
        unmount
        mount_image "$kind" again || { unmount; echo "skip: $kind (cannot mount again)"; continue; }
        device_after=$(stat -c %d "$mnt/photos")
        out=$(XDG_STATE_HOME="$state" "$cli" --undo -C "$mnt/photos" 2>&1)
        status=$?
        after=$(listing "$mnt/photos")
        restored=$(comm -12 <(echo "$before") <(echo "$after") | wc -l)
        ran=$((ran + 1))
        # Other programs' mounts may free or take device numbers meanwhile:
        # a remount that kept its number is said, and still checked.
        [ "$device_before" = "$device_after" ] && echo "note: $kind $how: the remount kept device $device_before"
        if [ "$after" = "$before" ] && [ $status = 0 ]; then
            echo "ok: $kind $how: 24 of 24 restored (device $device_before, then $device_after)"
        else
            echo "FAIL: $kind $how: $restored of 24 restored, exit $status: $out"
            failures=$((failures + 1))
        fi
        unmount
    done
done
[ $ran -gt 0 ] || exit 77
[ $failures = 0 ]
