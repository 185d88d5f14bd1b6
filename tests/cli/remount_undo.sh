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

. "$(dirname "$0")/volume_images.sh"

failures=0
ran=0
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
