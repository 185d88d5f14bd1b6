#!/usr/bin/env bash
# The dry run's model against one re-read of the same list: on directories of
# COUNT files (IMG_000123.JPG) on tmpfs, times `marvolettiskand-cli -n IMG_ img-`
# (list, read the directory into the model, play every rename, print the plan)
# and a FileList re-read of the directory (marv_bench_listing --reread, which
# calls listCurrentDirectoryInto), each as a process of its own, in alternating
# order, and prints the medians and the ratio dry run / re-read: wall time
# and, where perf counts it, CPU time (task-clock), which a busy machine
# disturbs less. Goal: <= 1.5x.
#
# usage: bench/model_bench.sh BUILD_DIR [COUNT...]      (default counts: 100000 1000000)
# env:   MODEL_BENCH_ROOT   a tmpfs directory to work under (default /dev/shm)
#        MODEL_BENCH_REPEAT runs per program and size (default 5; 3 from 500,000 files)
set -euo pipefail

build=$(cd "${1:?usage: $0 BUILD_DIR [COUNT...]}" && pwd)
shift
counts=("$@")
[ ${#counts[@]} -gt 0 ] || counts=(100000 1000000)
root=${MODEL_BENCH_ROOT:-/dev/shm}

cli=$build/cli/marvolettiskand-cli
listing=$build/bench/marv_bench_listing
make_files=$build/bench/cli_make_files
for program in "$cli" "$listing" "$make_files"; do
    [ -x "$program" ] || { echo "missing $program: build marvolettiskand-cli marv_bench_listing cli_make_files" >&2; exit 2; }
done

use_perf=no
LC_ALL=C perf stat -e task-clock -o /dev/null -- true >/dev/null 2>&1 && use_perf=yes
perf_out=$(mktemp)
memory_out=$(mktemp)
work=""
cleanup() { [ -n "$work" ] && rm -rf "$work"; rm -f "$perf_out" "$memory_out"; }
trap cleanup EXIT

# Runs "$@" with stdout on /dev/null; sets wall_us, cpu_us (empty without
# perf) and peak_kb.
measure() {
    if [ $use_perf = yes ]; then
        LC_ALL=C perf stat -e task-clock -o "$perf_out" -- /usr/bin/time -f %M -o "$memory_out" "$@" >/dev/null
        peak_kb=$(tail -n 1 "$memory_out")
        cpu_us=$(awk '/task-clock/ { printf "%d", $1 * 1000 }' "$perf_out")
        wall_us=$(awk '/seconds time elapsed/ { printf "%d", $1 * 1000000 }' "$perf_out")
    else
        local start end
        start=$(date +%s%N)
        /usr/bin/time -f %M -o "$memory_out" "$@" >/dev/null
        end=$(date +%s%N)
        peak_kb=$(tail -n 1 "$memory_out")
        wall_us=$(( (end - start) / 1000 ))
        cpu_us=""
    fi
}

median() { tr ' ' '\n' | sed '/^$/d' | sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

fstype=$(df --output=fstype "$root" | tail -n 1)
echo "dry run (-n IMG_ img-) against one re-read of the list; milliseconds, ratio dry run / re-read"
for count in "${counts[@]}"; do
    repeat=${MODEL_BENCH_REPEAT:-$([ "$count" -ge 500000 ] && echo 3 || echo 5)}
    work=$(mktemp -d "$root/marv-model-bench.XXXXXX")
    "$make_files" "$work" "$count"
    dry_wall="" dry_cpu="" reread_wall="" reread_cpu="" dry_peak="" reread_peak=""
    for ((round = 0; round < repeat; ++round)); do
        order=(dry reread)
        [ $((round % 2)) = 1 ] && order=(reread dry)
        for tool in "${order[@]}"; do
            if [ $tool = dry ]; then
                measure "$cli" -n -C "$work" IMG_ img-
                dry_wall+="$wall_us " dry_cpu+="$cpu_us " dry_peak+="$peak_kb "
            else
                measure "$listing" --reread "$work" '*.*'
                reread_wall+="$wall_us " reread_cpu+="$cpu_us " reread_peak+="$peak_kb "
            fi
        done
    done
    [ "$(find "$work" -maxdepth 1 -name 'IMG_*' | wc -l)" -eq "$count" ] || { echo "the dry run changed the directory" >&2; exit 1; }
    rm -rf "$work"
    work=""
    report() { # label, dry samples, re-read samples
        local dry reread
        dry=$(median <<<"$2")
        reread=$(median <<<"$3")
        awk -v fs="$fstype" -v n="$count" -v l="$1" -v d="$dry" -v r="$reread" -v k="$repeat" \
            'BEGIN { printf "%-6s %8d files, %s (median of %d): dry run %.0f ms, re-read %.0f ms (%.2fx)\n", fs, n, l, k, d / 1000, r / 1000, d / r }'
    }
    report wall "$dry_wall" "$reread_wall"
    [ $use_perf = yes ] && report " cpu" "$dry_cpu" "$reread_cpu"
    dry_kb=$(median <<<"$dry_peak")
    reread_kb=$(median <<<"$reread_peak")
    awk -v fs="$fstype" -v n="$count" -v d="$dry_kb" -v r="$reread_kb" \
        'BEGIN { printf "%-6s %8d files, peak memory: dry run %.1f MB, re-read %.1f MB (%.2fx)\n", fs, n, d / 1024, r / 1024, d / r }'
    # Cost per name against the first count: flat is 1.00x.
    per_name=$(median <<<"$dry_wall")
    per_name=$(awk -v t="$per_name" -v n="$count" 'BEGIN { printf "%.6f", t / n }')
    [ -z "${first_per_name:-}" ] && first_per_name=$per_name first_count=$count
    awk -v fs="$fstype" -v n="$count" -v p="$per_name" -v f="$first_per_name" -v c="$first_count" \
        'BEGIN { printf "%-6s %8d files, dry run per name: %.2f us (%.2fx the cost at %d)\n", fs, n, p, p / f, c }'
done
