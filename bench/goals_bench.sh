#!/usr/bin/env bash
# The million-file goals in one run, each figure with its ratio and whether
# it is met:
#  - the window's start-up to first paint at 100,000 and 1,000,000 files with
#    peak RSS (bench/ui_bench.sh): the start-up over the empty Qt window, in
#    bare readdir+sort listings of the same directory, is at 1M no more than
#    at 100k; the peak RSS is at most the empty window's plus twice the names;
#  - a run through the window at 100k and 1M against marvolettiskand-cli: the
#    1M ratio no more than the 100k ratio;
#  - marvolettiskand-cli at 1M against the renameat2 floor (bench/cli_bench.sh)
#    on tmpfs and on ext4, a fresh image mounted in a mount namespace by
#    tests/core/case_volume.sh: at most 1.15x, wall and CPU time;
#  - the command line's peak RSS at 1M: at most its own in a directory of 100
#    files plus twice the bytes of the names.
#
# usage: bench/goals_bench.sh BUILD_DIR     (root: the ext4 image; a display is not needed)
# env:   GOALS_BENCH_RUNS        start-ups per program and size (default 5)
#        GOALS_BENCH_RENAME_RUNS runs through the window and the command line (default 3)
#        GOALS_BENCH_SKIP        any of "window cli-tmpfs cli-ext4 cli-rss" to leave out
# Takes some ten minutes on two cores; each part makes its own files and
# removes them on every way out.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:?usage: $0 BUILD_DIR}" && pwd)
runs=${GOALS_BENCH_RUNS:-5}
rename_runs=${GOALS_BENCH_RENAME_RUNS:-3}
skip=" ${GOALS_BENCH_SKIP:-} "
count=1000000
cli=$build/cli/marvolettiskand-cli
make_files=$build/bench/cli_make_files
for program in "$cli" "$make_files" "$build/bench/cli_floor"; do
    [ -x "$program" ] || { echo "missing $program: build the targets bench-ui and bench-cli" >&2; exit 2; }
done

log=$(mktemp)
rss_dir=
cleanup() {
    rm -f "$log"
    # An EXIT trap's last status is the script's: an empty rss_dir must not make it 1.
    if [ -n "$rss_dir" ]; then rm -rf "$rss_dir"; fi
}
trap cleanup EXIT
trap 'exit 2' INT TERM HUP

wanted() { [[ $skip != *" $1 "* ]]; }
# verdict FIGURE GOAL: "met" when FIGURE <= GOAL
verdict() { awk -v f="$1" -v g="$2" 'BEGIN { print (f <= g) ? "met" : "MISSED" }'; }
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

summary=()

if wanted window; then
    echo "== the window (bench/ui_bench.sh)"
    UI_BENCH_RUNS=$runs UI_BENCH_RENAME_RUNS=$rename_runs UI_BENCH_COUNTS="100000 $count" \
        UI_BENCH_RENAME_COUNTS="100000 $count" "$here/ui_bench.sh" "$build" 2>&1 | grep --line-buffered -v '^dbus-daemon' | tee "$log"
    # ui_startup_bench: "over the floor: 0.55x bare", per size in order;
    # ui_window_run_bench: "...: 1.07x (goal 1.3x: ...)", per size in order.
    mapfile -t startup < <(sed -n 's/.*over the floor: \([0-9.]*\)x bare.*/\1/p' "$log")
    mapfile -t memory < <(sed -n 's/.*ui_startup_app .*goal floor + 2x names = [0-9]* KiB: \([A-Za-z]*\); over the floor: \([0-9.]*\)x names.*/\2 \1/p' "$log")
    mapfile -t through < <(sed -n 's/.*command line [0-9.]* ms: \([0-9.]*\)x (goal.*/\1/p' "$log")
    if [ ${#startup[@]} -eq 2 ]; then
        summary+=("window start-up over the floor at 1M: ${startup[1]}x bare listing, at 100k: ${startup[0]}x (goal: 1M <= 100k): $(verdict "${startup[1]}" "${startup[0]}")")
    fi
    if [ ${#memory[@]} -eq 2 ]; then
        read -r ratio met <<<"${memory[1]}"
        summary+=("window peak RSS at 1M over the empty window: ${ratio}x the names (goal <= 2x): $met")
    fi
    if [ ${#through[@]} -eq 2 ]; then
        summary+=("a run through the window at 1M: ${through[1]}x the command line, at 100k: ${through[0]}x (goal: 1M <= 100k): $(verdict "${through[1]}" "${through[0]}")")
    fi
fi

# cli_bench.sh: "<fs> <count> files, wall (median of 3):  floor 1.0 ms (1.00x)  cli 1.1 ms (1.10x)"
cli_figures() { # label: reads the log
    local kind ratio
    for kind in wall cpu; do
        ratio=$(sed -n "s/.*files, *$kind (median.*cli [0-9.]* ms (\([0-9.]*\)x).*/\1/p" "$log")
        [ -n "$ratio" ] && summary+=("command line at 1M on $1, $kind time: ${ratio}x the renameat2 floor (goal <= 1.15x): $(verdict "$ratio" 1.15)")
    done
    return 0
}

if wanted cli-tmpfs; then
    echo "== the command line against the floor on tmpfs (bench/cli_bench.sh)"
    CLI_BENCH_TOOLS="floor cli" CLI_BENCH_ROOTS=/dev/shm CLI_BENCH_REPEAT=$rename_runs \
        "$here/cli_bench.sh" "$build" "$count" | tee "$log"
    cli_figures tmpfs
fi

if wanted cli-ext4; then
    echo "== the command line against the floor on ext4 (a fresh image; bench/cli_bench.sh)"
    if [ "$(id -u)" != 0 ]; then
        echo "  left out: the ext4 image needs root" | tee "$log"
    else
        # Room for a million inodes and their directory: 2 GiB, sparse.
        MARV_VOLUME_SIZE=2G MARV_VOLUME_INODES=1200000 CLI_BENCH_TOOLS="floor cli" CLI_BENCH_REPEAT=$rename_runs \
            unshare -m bash "$here/../tests/core/case_volume.sh" ext4 \
            bash -c 'CLI_BENCH_ROOTS=$MARV_VOLUME_DIR exec "$1" "$2" "$3"' bash "$here/cli_bench.sh" "$build" "$count" \
            | tee "$log" || echo "  the ext4 volume could not be made (status ${PIPESTATUS[0]})"
        cli_figures ext4
    fi
fi

if wanted cli-rss; then
    echo "== the command line's peak RSS (getrusage of the child, median of $rename_runs)"
    rss_dir=$(mktemp -d /dev/shm/marv-goals-rss.XXXXXX)
    peak_kib() { # files: a fresh directory of that many, renamed once; prints ru_maxrss
        local dir=$rss_dir/d$1 out
        mkdir "$dir"
        "$make_files" "$dir" "$1"
        out=$(LC_ALL=C /usr/bin/time -f '%M' "$cli" -C "$dir" IMG_ img- 2>&1 >/dev/null | tail -n 1)
        rm -rf "$dir"
        echo "$out"
    }
    names_bytes() { # files: the bytes of cli_make_files' names with a terminator each
        local dir=$rss_dir/n
        mkdir "$dir"
        "$make_files" "$dir" "$1"
        find "$dir" -mindepth 1 -maxdepth 1 -printf '%f\n' | wc -c
        rm -rf "$dir"
    }
    small=$(for ((i = 0; i < rename_runs; ++i)); do peak_kib 100; done | median)
    large=$(for ((i = 0; i < rename_runs; ++i)); do peak_kib "$count"; done | median)
    names_kib=$(( $(names_bytes "$count") / 1024 ))
    ratio=$(awk -v l="$large" -v s="$small" -v n="$names_kib" 'BEGIN { printf "%.2f", (l - s) / n }')
    echo "  100 files: $small KiB; $count files: $large KiB; names: $names_kib KiB; over the small run: ${ratio}x the names" | tee "$log"
    summary+=("command line peak RSS at 1M over its own at 100 files: ${ratio}x the names (goal <= 2x): $(verdict "$ratio" 2)")
fi

echo "== goals"
for line in "${summary[@]}"; do
    echo "  $line"
done
