# Volume images for the state's script tests (remount_undo.sh,
# bench/state_campaign.sh): made, mounted, unmounted and mounted again under
# another device number, in the caller's mount namespace. Sourced; sets
# $work (a scratch folder), $mnt and $state, and cleans up on exit.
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

# Makes $work/image of kind $1; with $2 (8 hex digits), FAT's and exFAT's
# volume serial is that one, so that two volumes made one after the other
# are told apart for certain.
make_image() {
    local kind=$1 image=$work/image serial=${2:-}
    rm -f "$image"
    truncate -s 32M "$image"
    case $kind in
    exfat) mkfs.exfat "$image" >/dev/null 2>&1 \
        && { [ -z "$serial" ] || tune.exfat -I "0x$serial" "$image" >/dev/null 2>&1; } ;;
    vfat) mkfs.vfat ${serial:+-i "$serial"} "$image" >/dev/null 2>&1 ;;
    # mkntfs takes its serial from the clock's seconds: two volumes made
    # within one second would share it. A random one, as on two real disks.
    ntfs) mkntfs -F -Q "$image" >/dev/null 2>&1 \
        && ntfslabel --new-serial="$(od -An -N8 -tx8 /dev/urandom | tr -d ' ')" "$image" >/dev/null 2>&1 ;;
    ext4) mkfs.ext4 -q -F "$image" >/dev/null 2>&1 ;;
    esac
}

listing() { (cd "$1" && for f in *; do printf '%s=%s\n' "$f" "$(cat "$f")"; done); }

mkdir "$mnt" "$state" "$work/hold"
truncate -s 1M "$work/spare"
