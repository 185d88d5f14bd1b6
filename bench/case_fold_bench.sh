#!/usr/bin/env bash
# Lower-casing a folder on a volume that ignores case (every rename a change
# of letter case only, through the temporary name) against renaming the same
# names to other names, on exfat-fuse and fusefat, side by side in one run:
# the medians and the ratio lower-case / plain, against the goal of 1.5x.
# Beside them the floor (bench/case_fold_floor.c): the same no-replace system
# calls with nothing around them, whose ratio is what no program that keeps
# those steps goes below, and one plain rename per name, about what mmv does
# (not safe on these volumes). Needs root: each volume is made and mounted in a mount
# namespace by tests/core/case_volume.sh.
#
# usage: bench/case_fold_bench.sh BUILD_DIR [COUNT...]     (default counts: 2000 10000)
# env:   CASE_BENCH_KINDS   volume kinds (default: "exfat vfat")
#        CASE_BENCH_REPEAT  runs per program and size (default 3)
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
if [ "${1:-}" = "--inside" ]; then
    # In the mounted volume: $MARV_VOLUME_DIR.
    shift
    build=$1 count=$2 repeat=$3
    cli=$build/cli/marvolettiskand-cli
    make_files=$build/bench/cli_make_files
    floor=$build/bench/case_fold_floor
    kind=$(awk -v m="$MARV_VOLUME_DIR" '$5 == m { for (i = 7; $i != "-"; ++i); print $(i + 1) }' /proc/self/mountinfo)
    declare -A samples=()
    for ((round = 0; round < repeat; ++round)); do
        for mode in plain lower floor-plain floor-case one-rename; do
            work=$MARV_VOLUME_DIR/w$round$mode
            mkdir "$work"
            "$make_files" "$work" "$count"
            case $mode in
            floor-*|one-rename)
                # Milliseconds, of the renames alone.
                ms=$("$floor" "$work" "$count" "${mode#floor-}")
                samples[$mode]+="$((ms * 1000)) "
                rm -rf "$work"
                continue
                ;;
            plain) arguments=(IMG_ img-) ;;
            lower) arguments=(-l qq qq) ;;
            esac
            start=$(date +%s%N)
            "$cli" -C "$work" "${arguments[@]}"
            end=$(date +%s%N)
            samples[$mode]+="$(( (end - start) / 1000 )) "
            if [ $mode = lower ] && [ "$(find "$work" -name 'img_*.jpg' | wc -l)" -ne "$count" ]; then
                echo "lower-casing left names as they were in $work" >&2
                exit 1
            fi
            rm -rf "$work"
        done
    done
    median() { tr ' ' '\n' | sed '/^$/d' | sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
    plain=$(median <<<"${samples[plain]}")
    lower=$(median <<<"${samples[lower]}")
    floor_plain=$(median <<<"${samples[floor-plain]}")
    floor_case=$(median <<<"${samples[floor-case]}")
    one_rename=$(median <<<"${samples[one-rename]}")
    awk -v k="$kind" -v n="$count" -v p="$plain" -v l="$lower" -v r="$repeat" \
        -v fp="$floor_plain" -v fc="$floor_case" -v o="$one_rename" 'BEGIN {
        printf "%-12s %6d names (median of %d): plain %.0f ms, lower-casing %.0f ms (%.2fx, goal 1.50x)\n", k, n, r, p / 1000, l / 1000, l / p
        printf "%-12s %6d names   floor of the same steps: plain %.0f ms, case change %.0f ms (%.2fx); one plain rename each %.0f ms\n", k, n, fp / 1000, fc / 1000, fc / fp, o / 1000
    }'
    exit 0
fi

build=$(cd "${1:?usage: $0 BUILD_DIR [COUNT...]}" && pwd)
shift
counts=("$@")
[ ${#counts[@]} -gt 0 ] || counts=(2000 10000)
[ "$(id -u)" = 0 ] || { echo "needs root (mounts in a mount namespace)" >&2; exit 2; }
for program in "$build/cli/marvolettiskand-cli" "$build/bench/cli_make_files" "$build/bench/case_fold_floor"; do
    [ -x "$program" ] || { echo "missing $program: build marvolettiskand-cli, cli_make_files and case_fold_floor" >&2; exit 2; }
done
echo "lower-casing every name (case-only renames) against renaming them to other names; ratio lower / plain"
for kind in ${CASE_BENCH_KINDS:-exfat vfat}; do
    for count in "${counts[@]}"; do
        # Room for the names: a FAT directory holds 65,536 entries, two per name here.
        MARV_VOLUME_TIMING=1 unshare -m bash "$here/../tests/core/case_volume.sh" "$kind" \
            bash "$here/case_fold_bench.sh" --inside "$build" "$count" "${CASE_BENCH_REPEAT:-3}" \
            || echo "$kind $count: could not run (status $?)"
    done
done
