#!/usr/bin/env bash
# What a kill between two steps of one rename leaves, repaired after the
# volume was unmounted and mounted again (another device number; on FUSE
# volumes other inode numbers too): on each kind of volume (exFAT through
# exfat-fuse, FAT through fusefat, NTFS through ntfs-3g, ext4), a batch of
# three files that renames the middle one in several steps (a new name:
# through an empty placeholder or a second link; a change of letter case
# only: through a temporary name) is killed after each of the middle file's
# steps but the last, the volume is mounted again, and the next batch or
# --undo must leave every file once under its new or its listed name with
# its content, nothing else, and say what it repaired. A kind whose renames
# take one step has nothing to repair, and says so.
#
# The wrong volume: the same kill on one volume, then another volume of the
# same kind (another serial) mounted at the same place, holding the very
# names the kill left (in the volumes' roots: FUSE roots are inode 1, and
# the other volume gets the freed device number): --undo there repairs nothing, says why, and keeps the
# log; the first volume mounted again later is still repaired by the next batch.
#
# The volume's driver killed: on exFAT and FAT, the FUSE daemon is killed
# while the batch is held after each of the middle file's steps but the
# last; the program meets a volume that is gone and ends; the volume is
# mounted again, and the next batch must put every file under its new name.
#
# Runs in a mount namespace of its own (unshare -m); every mount, loop
# device and folder is cleaned up on every exit path.
#
#   tests/cli/remount_repair.sh CLI [KIND...]      (as root; exit 77: skipped)
set -u
cli=$1
shift
kinds=("$@")
[ ${#kinds[@]} -gt 0 ] || kinds=(exfat vfat ntfs ext4)
[ "$(id -u)" = 0 ] || { echo "remount_repair.sh: needs root (loop devices, mounts)" >&2; exit 77; }
command -v strace >/dev/null || { echo "remount_repair.sh: needs strace" >&2; exit 77; }
if [ -z "${MARV_REMOUNT_IN_NAMESPACE:-}" ]; then
    MARV_REMOUNT_IN_NAMESPACE=1 exec unshare -m bash "$0" "$cli" "${kinds[@]}"
fi
mount --make-rprivate / 2>/dev/null

here=$(dirname "$0")
. "$here/volume_images.sh"
. "$here/step_kill.sh"

failures=0
ran=0
declare -A repaired_of found_of

# The batches: the arguments after -C DIR, the listed and the new names.
listed_rename=(DSC_0001.JPG DSC_0002.JPG DSC_0003.JPG)
new_rename=(trip_0001.JPG trip_0002.JPG trip_0003.JPG)
listed_lower=(IMG_0001.JPG IMG_0002.JPG IMG_0003.JPG)
new_lower=(img_0001.jpg img_0002.jpg img_0003.jpg)

# "name=content" of every entry of $1, one a line, sorted.
shape() { (cd "$1" && for f in *; do printf '%s=%s\n' "$f" "$(cat "$f")"; done) | LC_ALL=C sort; }

# The three files under the names of the array named $1.
expected() {
    local -n names=$1
    local i
    for i in 0 1 2; do printf '%s=photo %s\n' "${names[$i]}" $((i + 1)); done | LC_ALL=C sort
}

# What the kill left beyond one name per file: empty files, a temporary
# name, a second name of the middle file.
leftovers() {
    local dir=$1
    local entries empty moved second
    entries=$(find "$dir" -mindepth 1 -maxdepth 1 | wc -l)
    empty=$(find "$dir" -mindepth 1 -maxdepth 1 -type f -empty | wc -l)
    moved=$(find "$dir" -mindepth 1 -maxdepth 1 -name '*~renaming-*' ! -empty | wc -l)
    second=$((entries - 3 - empty))
    [ $second -lt 0 ] && second=0
    echo $((empty + moved + second))
}

# The three files under the names of the array named $1, in the folder $2.
fill() {
    local -n names=$1
    local i
    mkdir -p "$2"
    for i in 0 1 2; do printf 'photo %s' $((i + 1)) >"$2/${names[$i]}"; done
}

for kind in "${kinds[@]}"; do
    for way in rename lower; do
        if [ $way = rename ]; then arguments=(DSC trip); else arguments=(-l x y); fi
        listed=listed_$way
        new=new_$way
        declare -n listed_names=$listed new_names=$new
        for point in 1 2 3; do
            stop=
            for repair in batch undo; do
                make_image "$kind" || { echo "skip: $kind (no mkfs)"; stop=1; break; }
                mount_image "$kind"
                if [ $? = 77 ]; then
                    unmount
                    echo "skip: $kind (cannot mount here)"
                    stop=1
                    break
                fi
                fill $listed "$mnt/photos"
                rm -rf "$state/marvolettiskand"
                kill_between_steps "$cli" "$state" "$mnt/photos" $point "${listed_names[1]}" "${new_names[1]}" \
                    -- "${arguments[@]}"
                status=$?
                if [ $status = 3 ]; then
                    [ $point = 1 ] && echo "note: $kind $way: the middle file is renamed in $step_count step(s): nothing to repair"
                    unmount
                    stop=1
                    break
                fi
                row="$kind $way killed after step $point of $step_count, repaired by the $repair"
                if [ $status != 0 ]; then
                    echo "FAIL: $row: the kill did not land"
                    failures=$((failures + 1))
                    unmount
                    continue
                fi
                left=$(leftovers "$mnt/photos")
                after_kill=$(shape "$mnt/photos")
                device_before=$(stat -c %d "$mnt/photos")
                unmount
                mount_image "$kind" again || { unmount; echo "skip: $kind (cannot mount again)"; stop=1; break; }
                device_after=$(stat -c %d "$mnt/photos")
                if [ $repair = batch ]; then
                    out=$(XDG_STATE_HOME="$state" "$cli" -C "$mnt/photos" "${arguments[@]}" 2>&1)
                    status=$?
                    want=$(expected $new)
                else
                    out=$(XDG_STATE_HOME="$state" "$cli" --undo -C "$mnt/photos" 2>&1)
                    status=$?
                    want=$(expected $listed)
                fi
                got=$(shape "$mnt/photos")
                still=$(leftovers "$mnt/photos")
                [ "$still" -lt 0 ] && still=0
                ran=$((ran + 1))
                found_of[$kind]=$((${found_of[$kind]:-0} + left))
                [ "$device_before" = "$device_after" ] && echo "note: $row: the remount kept device $device_before"
                if [ $status = 0 ] && [ "$got" = "$want" ] && [[ $out != *"left alone:"* ]] \
                    && { [ "$left" = 0 ] || [[ $out == *"repaired:"* ]]; }; then
                    repaired_of[$kind]=$((${repaired_of[$kind]:-0} + left))
                    echo "ok: $row: $left of $left leftovers repaired (device $device_before, then $device_after)"
                else
                    repaired_of[$kind]=$((${repaired_of[$kind]:-0} + left - still))
                    echo "FAIL: $row: $((left - still)) of $left leftovers repaired, exit $status"
                    echo "  after the kill: $(echo $after_kill)"
                    echo "  after the $repair: $(echo $got)"
                    echo "  it said: $out"
                    failures=$((failures + 1))
                fi
                unmount
            done
            [ -n "$stop" ] && break
        done
        unset -n listed_names new_names
    done
done

# The daemon of the volume killed mid-batch, on the kinds that have one.
daemon_of() { # the FUSE daemon serving $mnt
    case $1 in
    vfat) echo "$driver" ;;
    exfat) pgrep -x -f "mount.exfat-fuse $loop $mnt" | head -1 ;;
    esac
}
for kind in "${kinds[@]}"; do
    case $kind in exfat | vfat) ;; *) continue ;; esac
    for way in rename lower; do
        if [ $way = rename ]; then arguments=(DSC trip); else arguments=(-l x y); fi
        declare -n listed_names=listed_$way new_names=new_$way
        for point in 1 2 3; do
            make_image "$kind" || { echo "skip: $kind (no mkfs)"; break; }
            mount_image "$kind" || { unmount; echo "skip: $kind (cannot mount here)"; break; }
            fill listed_$way "$mnt/photos"
            rm -rf "$state/marvolettiskand"
            daemon=$(daemon_of "$kind")
            row="$kind $way: its daemon killed after step $point"
            if [ -z "$daemon" ]; then
                echo "FAIL: $row: no daemon found for $mnt"
                failures=$((failures + 1))
                unmount
                break
            fi
            STEP_KILL_DAEMON=$daemon kill_between_steps "$cli" "$state" "$mnt/photos" $point "${listed_names[1]}" \
                "${new_names[1]}" -- "${arguments[@]}"
            status=$?
            [ $status = 3 ] && { unmount; break; }
            if [ $status != 0 ]; then
                echo "FAIL: $row: the kill did not land"
                failures=$((failures + 1))
                unmount
                continue
            fi
            # A mount whose daemon is gone answers nothing, not even
            # mountpoint's question: it is taken away lazily.
            umount -l "$mnt" 2>/dev/null
            unmount
            mount_image "$kind" again || { unmount; echo "FAIL: $row: cannot mount again"; failures=$((failures + 1)); break; }
            left=$(leftovers "$mnt/photos")
            after_kill=$(shape "$mnt/photos")
            out=$(XDG_STATE_HOME="$state" "$cli" -C "$mnt/photos" "${arguments[@]}" 2>&1)
            status=$?
            got=$(shape "$mnt/photos")
            ran=$((ran + 1))
            if [ $status = 0 ] && [ "$got" = "$(expected new_$way)" ] && [[ $out != *"left alone:"* ]] \
                && { [ "$left" = 0 ] || [[ $out == *"repaired:"* ]]; }; then
                echo "ok: $row: $left of $left leftovers repaired after the volume was mounted again"
                daemon_repaired=$((${daemon_repaired:-0} + left))
            else
                echo "FAIL: $row: exit $status"
                echo "  after the kill: $(echo $after_kill)"
                echo "  after the batch: $(echo $got)"
                echo "  it said: $out"
                failures=$((failures + 1))
            fi
            daemon_found=$((${daemon_found:-0} + left))
            unmount
        done
        unset -n listed_names new_names
    done
done

# The wrong volume, on the kinds whose roots and device numbers repeat.
for kind in "${kinds[@]}"; do
    case $kind in exfat | vfat) ;; *) continue ;; esac
    row="$kind wrong volume"
    make_image "$kind" 1111AAAA || { echo "skip: $kind (no mkfs)"; continue; }
    mount_image "$kind" || { unmount; echo "skip: $kind (cannot mount here)"; continue; }
    fill listed_lower "$mnt"
    rm -rf "$state/marvolettiskand"
    if ! kill_between_steps "$cli" "$state" "$mnt" 3 IMG_0002.JPG img_0002.jpg -- -l x y; then
        echo "FAIL: $row: the kill did not land"
        failures=$((failures + 1))
        unmount
        continue
    fi
    left=$(leftovers "$mnt")
    after_kill=$(shape "$mnt")
    temporary=$(cd "$mnt" && ls -d -- *~renaming-*)
    device_first=$(stat -c %d "$mnt")
    unmount
    mv "$work/image" "$work/first"
    # The other volume, at the same place, with the names the kill left.
    make_image "$kind" 2222BBBB
    mount_image "$kind" || { unmount; echo "skip: $kind (cannot mount the other volume)"; continue; }
    device_second=$(stat -c %d "$mnt")
    (cd "$mnt" && printf 'photo 1' >img_0001.jpg && printf 'photo 2' >"$temporary" \
        && : >img_0002.jpg && printf 'photo 3' >IMG_0003.JPG)
    before=$(shape "$mnt")
    out=$(XDG_STATE_HOME="$state" "$cli" --undo -C "$mnt" 2>&1)
    got=$(shape "$mnt")
    logs=$(find "$state/marvolettiskand" -name '*.steps' | wc -l)
    [ "$device_first" = "$device_second" ] || echo "note: $row: the other volume got device $device_second, not $device_first"
    ran=$((ran + 1))
    # The reason is told where the log is found by the numbers, which the
    # other volume took.
    if [ "$got" = "$before" ] && [[ $out != *"repaired:"* ]] && [ "$logs" = 1 ] \
        && { [ "$device_first" != "$device_second" ] || [[ $out == *"is of a folder on another volume"* ]]; }; then
        echo "ok: $row: nothing repaired on the other volume, and said why"
    else
        echo "FAIL: $row: on the other volume (logs kept: $logs)"
        echo "  before: $(echo $before)"
        echo "  after: $(echo $got)"
        echo "  it said: $out"
        failures=$((failures + 1))
    fi
    unmount
    mv "$work/first" "$work/image"
    mount_image "$kind" again || { unmount; echo "skip: $kind (cannot mount the first again)"; continue; }
    out=$(XDG_STATE_HOME="$state" "$cli" -C "$mnt" -l x y 2>&1)
    status=$?
    got=$(shape "$mnt")
    if [ $status = 0 ] && [ "$got" = "$(expected new_lower)" ] && [[ $out == *"repaired:"* ]] \
        && [[ $out != *"left alone:"* ]]; then
        echo "ok: $row: $left of $left leftovers repaired on the first volume mounted again"
    else
        echo "FAIL: $row: the first volume mounted again, exit $status"
        echo "  after the kill: $(echo $after_kill)"
        echo "  after the batch: $(echo $got)"
        echo "  it said: $out"
        failures=$((failures + 1))
    fi
    unmount
done

for kind in "${kinds[@]}"; do
    [ -n "${found_of[$kind]:-}" ] && echo "figure: $kind: ${repaired_of[$kind]} of ${found_of[$kind]} leftovers repaired after a remount"
done
[ -n "${daemon_found:-}" ] && echo "figure: daemons killed: ${daemon_repaired:-0} of $daemon_found leftovers repaired"
[ $ran -gt 0 ] || exit 77
[ $failures = 0 ]
