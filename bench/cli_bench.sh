#!/usr/bin/env bash
# Times one batch rename, "IMG_" -> "img-" on directories of IMG_000123.JPG
# files, for marvolettiskand-cli, the renameat2 floor (bench/cli_floor.c),
# perl rename and mmv, side by side in one run, and prints each one's median
# and its ratio to the floor's.
#
# usage: bench/cli_bench.sh BUILD_DIR [COUNT...]        (default counts: 10000 100000)
# env:   CLI_BENCH_ROOTS  directories to work under, one per file system
#                         (default: /dev/shm and the build directory)
#        CLI_BENCH_REPEAT runs per program and size (default 5; 3 from 50,000 files)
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

run_tool() { # tool dir
    case $1 in
    floor) "$floor" "$2" IMG_ img- ;;
    cli) "$cli" -C "$2" IMG_ img- ;;
    perl-rename) (cd "$2" && find . -maxdepth 1 -name 'IMG_*' -printf '%f\0' | "$perl_rename" -0 's/^IMG_/img-/') ;;
    mmv) (cd "$2" && "$mmv" 'IMG_*' 'img-#1') ;;
    esac
}

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

work=""
cleanup() { [ -n "$work" ] && rm -rf "$work"; }
trap cleanup EXIT

echo "batch rename IMG_ -> img-; median wall time in ms, ratio to the floor (list once, sort, renameat2 per file)"
for root in "${roots[@]}"; do
    fstype=$(df --output=fstype "$root" | tail -n 1)
    for count in "${counts[@]}"; do
        repeat=${CLI_BENCH_REPEAT:-$([ "$count" -ge 50000 ] && echo 3 || echo 5)}
        declare -A samples=()
        for ((round = 0; round < repeat; ++round)); do
            # Rotate the order so that no program always runs first after the set-up.
            for ((k = 0; k < ${#tools[@]}; ++k)); do
                tool=${tools[(k + round) % ${#tools[@]}]}
                work=$(mktemp -d "$root/marv-cli-bench.XXXXXX")
                "$make_files" "$work" "$count"
                sync -f "$work"
                start=$(date +%s%N)
                run_tool "$tool" "$work" >/dev/null
                end=$(date +%s%N)
                renamed=$(find "$work" -maxdepth 1 -name 'img-*' | wc -l)
                if [ "$renamed" -ne "$count" ]; then
                    echo "$tool renamed $renamed of $count files" >&2
                    exit 1
                fi
                rm -rf "$work"
                work=""
                samples[$tool]+="$(( (end - start) / 1000 )) "
            done
        done
        floor_us=$(tr ' ' '\n' <<<"${samples[floor]}" | sed '/^$/d' | median)
        printf '%-6s %7d files (%d runs):' "$fstype" "$count" "$repeat"
        for tool in "${tools[@]}"; do
            us=$(tr ' ' '\n' <<<"${samples[$tool]}" | sed '/^$/d' | median)
            awk -v t="$tool" -v us="$us" -v f="$floor_us" 'BEGIN { printf "  %s %.1f ms (%.2fx)", t, us / 1000, us / f }'
        done
        echo
        unset samples
    done
done
