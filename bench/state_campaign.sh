#!/usr/bin/env bash
# A campaign against the state the program keeps (journals, step logs), of
# ROUNDS rounds on exFAT, FAT, NTFS and ext4 images, each round one of:
#   kill      a batch of 24 files killed (SIGKILL) at a random rename, link
#             or unlink call, half the time the volume mounted again under
#             another device number, then --undo: all 24 back with their content;
#   held      the same, the batch stopped (SIGSTOP) inside the call and then
#             killed, as a kill that lands while a call is held;
#   planted   the state folder made by user 65534 first, with a step log and
#             a journal in it: the batch and --undo exit with 2, nothing renamed;
#   wrong     a batch on one volume, another volume of the same kind mounted
#             in its place: --undo there exits with 2, nothing renamed.
# Takes minutes: not run by CI.
#
#   sudo bench/state_campaign.sh build/cli/marvolettiskand-cli [ROUNDS] [SEED]
set -u
cli=$(realpath "$1")
rounds=${2:-40}
seed=${3:-$$}
[ "$(id -u)" = 0 ] || { echo "state_campaign.sh: needs root" >&2; exit 77; }
if [ -z "${MARV_REMOUNT_IN_NAMESPACE:-}" ]; then
    MARV_REMOUNT_IN_NAMESPACE=1 exec unshare -m bash "$0" "$cli" "$rounds" "$seed"
fi
mount --make-rprivate / 2>/dev/null
. "$(dirname "$0")/../tests/cli/volume_images.sh"
chmod 0755 "$work"
chmod 0777 "$state" # a state home others may write to, as in a planted round
RANDOM=$seed
kinds=(exfat vfat ntfs ext4)
types=(kill held planted wrong)
declare -A tried passed

fill() {
    mkdir -p "$mnt/photos"
    for i in $(seq 10 33); do printf 'content %s' "$i" > "$mnt/photos/pic-$i.JPG"; done
}

round() { # kind type -> 0 when the round held
    local kind=$1 type=$2 before after out status
    make_image "$kind" && mount_image "$kind" || { unmount; return 2; }
    fill
    before=$(listing "$mnt/photos")
    rm -rf "$state/marvolettiskand"
    case $type in
    kill | held)
        local call=$((RANDOM % 3)) when=$((RANDOM % 24 + 1)) remount=$((RANDOM % 2))
        local calls=(renameat2 link unlink)
        if [ $type = kill ]; then
            strace -f -qq -o /dev/null -e trace=${calls[$call]} -e inject=${calls[$call]}:signal=SIGKILL:when=$when \
                env XDG_STATE_HOME="$state" "$cli" -C "$mnt/photos" pic img >/dev/null 2>&1
        else
            strace -f -qq -o /dev/null -e trace=${calls[$call]} -e inject=${calls[$call]}:signal=SIGSTOP:when=$when \
                env XDG_STATE_HOME="$state" "$cli" -C "$mnt/photos" pic img >/dev/null 2>&1 &
            local tracer=$! target=
            for _ in $(seq 200); do
                target=$(pgrep -f "^$cli -C $mnt/photos" | head -1)
                [ -n "$target" ] && [ "$(ps -o stat= -p "$target" | cut -c1)" = T ] && break
                kill -0 $tracer 2>/dev/null || break
                sleep 0.02
            done
            [ -n "$target" ] && kill -KILL "$target" 2>/dev/null
            wait $tracer 2>/dev/null
        fi
        if [ $remount = 1 ]; then unmount; mount_image "$kind" again || { unmount; return 2; }; fi
        out=$(XDG_STATE_HOME="$state" "$cli" --undo -C "$mnt/photos" 2>&1)
        status=$?
        after=$(listing "$mnt/photos")
        [ "$after" = "$before" ] && [ $status = 0 ] || { echo "  $kind $type ${calls[$call]}#$when remount=$remount: exit $status: $out"; unmount; return 1; }
        ;;
    planted)
        setpriv --reuid=65534 --regid=65534 --clear-groups mkdir -m 0777 "$state/marvolettiskand"
        setpriv --reuid=65534 --regid=65534 --clear-groups sh -c "printf 'MARVSTEP\\001\\000\\000\\000' > '$state/marvolettiskand/dir-1-1.1-1.steps'"
        out=$(XDG_STATE_HOME="$state" "$cli" -C "$mnt/photos" pic img 2>&1)
        status=$?
        out2=$(XDG_STATE_HOME="$state" "$cli" --undo -C "$mnt/photos" 2>&1)
        status2=$?
        after=$(listing "$mnt/photos")
        [ "$after" = "$before" ] && [ $status = 2 ] && [ $status2 = 2 ] || { echo "  $kind planted: exit $status/$status2: $out $out2"; unmount; return 1; }
        ;;
    wrong)
        XDG_STATE_HOME="$state" "$cli" -C "$mnt/photos" pic img >/dev/null 2>&1
        unmount
        make_image "$kind" && mount_image "$kind" || { unmount; return 2; }
        fill
        (cd "$mnt/photos" && for f in pic-*; do mv "$f" "img-${f#pic-}"; done)
        before=$(listing "$mnt/photos")
        out=$(XDG_STATE_HOME="$state" "$cli" --undo -C "$mnt/photos" 2>&1)
        status=$?
        after=$(listing "$mnt/photos")
        [ "$after" = "$before" ] && [ $status = 2 ] || { echo "  $kind wrong: exit $status: $out"; unmount; return 1; }
        ;;
    esac
    unmount
    return 0
}

echo "seed $seed, $rounds rounds"
for _ in $(seq "$rounds"); do
    kind=${kinds[$((RANDOM % ${#kinds[@]}))]}
    type=${types[$((RANDOM % ${#types[@]}))]}
    round "$kind" "$type"
    result=$?
    [ $result = 2 ] && continue
    tried[$kind/$type]=$((${tried[$kind/$type]:-0} + 1))
    [ $result = 0 ] && passed[$kind/$type]=$((${passed[$kind/$type]:-0} + 1))
done
total=0 good=0
for key in $(printf '%s\n' "${!tried[@]}" | sort); do
    echo "$key: ${passed[$key]:-0} of ${tried[$key]} held"
    total=$((total + tried[$key])); good=$((good + ${passed[$key]:-0}))
done
echo "all: $good of $total held"
[ $good = $total ]
