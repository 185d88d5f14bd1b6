#!/usr/bin/env bash
# Times one batch rename, "IMG_" -> "img-" on directories of IMG_000123.JPG
# files, for marvolettiskand-cli, the renameat2 floor (bench/cli_floor.c),
# perl rename and mmv, side by side in one run, and prints each one's median
# and its ratio to the floor's: wall time, and where perf can count it, CPU
# time (task-clock, children included), which a busy machine disturbs less.
#
# usage: bench/cli_bench.sh BUILD_DIR [COUNT...]        (default counts: 10000 100000)
# env:   CLI_BENCH_ROOTS  directories to work under, one per file system
#                         (default: /dev/shm and the build directory)
#        CLI_BENCH_REPEAT runs per program and size (default 5; 3 from 50,000 files)
#        CLI_BENCH_TOOLS  which programs run (default: floor cli, and perl-rename and mmv where installed)
set -euo pipefail

build=$(cd "${1:?usage: $0 BUILD_DIR [COUNT...]}" && pwd)
shift
counts=("$@")
[ ${#counts[@]} -gt 0 ] || counts=(10000 100000)
read -r -a roots <<<"${CLI_BENCH_ROOTS:-/dev/shm $build}"

cli=$build/cli/marvolettiskand-cli
floor=$build/bench/cli_floor
make_files=$build/bench/cli_make_files
for program in "$cli" "$floor" "$make_files"; do
    [ -x "$program" ] || { echo "missing $program: build the targets marvolettiskand-cli cli_floor cli_make_files" >&2; exit 2; }
done
perl_rename=$(command -v file-rename || command -v rename || true)
mmv=$(command -v mmv || true)

tools=(floor cli)
[ -n "$perl_rename" ] && tools+=(perl-rename)
[ -n "$mmv" ] && tools+=(mmv)
if [ -n "${CLI_BENCH_TOOLS:-}" ]; then
    read -r -a tools <<<"$CLI_BENCH_TOOLS"
    [ "${tools[0]}" = floor ] || { echo "CLI_BENCH_TOOLS must start with floor: the ratios are to it" >&2; exit 2; }
fi

command_for() { # tool dir: sets the array `command`
    case $1 in
    floor) command=("$floor" "$2" IMG_ img-) ;;
    cli) command=("$cli" -C "$2" IMG_ img-) ;;
    # 100,000 names do not fit on a command line: perl rename reads them from a pipe.
    perl-rename) command=(bash -c 'cd "$1" && find . -maxdepth 1 -name "IMG_*" -printf "%f\0" | "$2" -0 "s/^IMG_/img-/"'
                          bash "$2" "$perl_rename") ;;
    mmv) command=(env -C "$2" "$mmv" 'IMG_*' 'img-#1') ;;
    esac
}

use_perf=no
LC_ALL=C perf stat -e task-clock -o /dev/null -- true >/dev/null 2>&1 && use_perf=yes
perf_out=$(mktemp)

# Runs `command`; sets wall_us and cpu_us (empty without perf).
measure() {
    if [ $use_perf = yes ]; then
        LC_ALL=C perf stat -e task-clock -o "$perf_out" -- "${command[@]}" >/dev/null
        cpu_us=$(awk '/task-clock/ { printf "%d", $1 * 1000 }' "$perf_out")
        wall_us=$(awk '/seconds time elapsed/ { printf "%d", $1 * 1000000 }' "$perf_out")
    else
        local start end
        start=$(date +%s%N)
        "${command[@]}" >/dev/null
        end=$(date +%s%N)
        wall_us=$(( (end - start) / 1000 ))
        cpu_us=""
    fi
}

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

work=""
cleanup() { [ -n "$work" ] && rm -rf "$work"; rm -f "$perf_out"; }
trap cleanup EXIT

echo "batch rename IMG_ -> img-; milliseconds, ratio to the floor (list once, sort, renameat2 per file)"
for root in "${roots[@]}"; do
    fstype=$(df --output=fstype "$root" | tail -n 1)
    for count in "${counts[@]}"; do
        repeat=${CLI_BENCH_REPEAT:-$([ "$count" -ge 50000 ] && echo 3 || echo 5)}
        declare -A samples=() cpu_samples=()
        for ((round = 0; round < repeat; ++round)); do
            # Rotate the order so that no program always runs first after the set-up.
            for ((k = 0; k < ${#tools[@]}; ++k)); do
                tool=${tools[(k + round) % ${#tools[@]}]}
                work=$(mktemp -d "$root/marv-cli-bench.XXXXXX")
                "$make_files" "$work" "$count"
                sync -f "$work"
                command_for "$tool" "$work"
                measure
                renamed=$(find "$work" -maxdepth 1 -name 'img-*' | wc -l)
                if [ "$renamed" -ne "$count" ]; then
                    echo "$tool renamed $renamed of $count files" >&2
                    exit 1
                fi
                rm -rf "$work"
                work=""
                samples[$tool]+="$wall_us "
                cpu_samples[$tool]+="$cpu_us "
            done
        done
        report() { # label, name of the samples array
            local -n of=$2
            local floor_us us tool
            floor_us=$(tr ' ' '\n' <<<"${of[floor]}" | sed '/^$/d' | median)
            printf '%-6s %7d files, %s (median of %d):' "$fstype" "$count" "$1" "$repeat"
            for tool in "${tools[@]}"; do
                us=$(tr ' ' '\n' <<<"${of[$tool]}" | sed '/^$/d' | median)
                awk -v t="$tool" -v us="$us" -v f="$floor_us" 'BEGIN { printf "  %s %.1f ms (%.2fx)", t, us / 1000, us / f }'
            done
            echo
        }
        report wall samples
        [ $use_perf = yes ] && report " cpu" cpu_samples
        unset samples cpu_samples
    done
done
