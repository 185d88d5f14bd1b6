#!/usr/bin/env bash
# Undo's peak memory against its goal: at most twice the journal's size plus
# a fixed part (16 MB, the program's own before it reads a journal). Makes
# COUNT empty files IMG_000000.JPG... in a tmpfs folder, renames them
# "IMG_" -> "img-" with marvolettiskand-cli, then runs `--undo` under
# /usr/bin/time -v and prints the journal's size, the undo's maximum resident
# set size and its ratio to the goal (at most 1.00 meets it). The same for an
# empty journal's undo (one file) gives the fixed part as measured. Where
# bench/ui_undo_memory_bench is built, the window's undo of the same batch too
# (offscreen): what its peak rose by during the undo, against the same goal
# (the window holds its own listing of the folder before it).
#
# usage: bench/undo_memory_bench.sh BUILD_DIR [COUNT...]   (default count: 1000000)
# env:   UNDO_BENCH_ROOT  the folder to work under (default /dev/shm)
set -euo pipefail

build=$(cd "${1:?usage: $0 BUILD_DIR [COUNT...]}" && pwd)
shift
counts=("$@")
[ ${#counts[@]} -gt 0 ] || counts=(1000000)
cli=$build/cli/marvolettiskand-cli
make_files=$build/bench/cli_make_files
for program in "$cli" "$make_files"; do
    [ -x "$program" ] || { echo "missing $program: build the targets marvolettiskand-cli cli_make_files" >&2; exit 2; }
done
[ -x /usr/bin/time ] || { echo "missing /usr/bin/time (Debian package time)" >&2; exit 2; }

work=$(mktemp -d "${UNDO_BENCH_ROOT:-/dev/shm}/undo-memory.XXXXXX")
trap 'rm -rf "$work"' EXIT
fixed_kib=$((16 * 1024))

# Makes the folder of COUNT files and its batch; prints the folder.
prepare() {
    local count=$1 dir=$work/files-$1 state=$work/state-$1
    mkdir -p "$dir" "$state"
    "$make_files" "$dir" "$count"
    XDG_STATE_HOME=$state LC_ALL=C "$cli" -C "$dir" IMG_ img- >/dev/null
    echo "$dir"
}

check_undone() {
    local left
    left=$(find "$1" -maxdepth 1 -name 'img-*' | head -n 1)
    [ -z "$left" ] || { echo "the undo left $left" >&2; exit 1; }
}

# Prints "journal_bytes peak_kib" for the command line's undo of COUNT renames.
measure() {
    local count=$1 dir
    dir=$(prepare "$count")
    local state=$work/state-$count
    local journal
    journal=$(find "$state/marvolettiskand" -name '*.journal' -printf '%s\n' | head -n 1)
    XDG_STATE_HOME=$state LC_ALL=C /usr/bin/time -v -o "$work/time" "$cli" --undo -C "$dir" >/dev/null
    local peak
    peak=$(awk -F': ' '/Maximum resident set size/ { print $2 }' "$work/time")
    check_undone "$dir"
    rm -rf "$dir" "$state"
    echo "$journal $peak"
}

ratio() { awk -v p="$1" -v g="$2" 'BEGIN { printf "%.2f", p / g }'; }

read -r _ empty_kib < <(measure 1)
printf 'undo of 1 rename: peak %d KiB (the fixed part allowed: %d KiB)\n' "$empty_kib" "$fixed_kib"
printf '%-8s %10s %12s %12s %12s %7s\n' undo renames journal_KiB peak_KiB goal_KiB ratio
for count in "${counts[@]}"; do
    read -r journal_bytes peak_kib < <(measure "$count")
    journal_kib=$(( (journal_bytes + 1023) / 1024 ))
    goal_kib=$((2 * journal_kib + fixed_kib))
    printf '%-8s %10d %12d %12d %12d %7s\n' cli "$count" "$journal_kib" "$peak_kib" "$goal_kib" \
        "$(ratio "$peak_kib" "$goal_kib")"
done

window=$build/bench/ui_undo_memory_bench
[ -x "$window" ] || exit 0
for count in "${counts[@]}"; do
    dir=$(prepare "$count")
    read -r journal_bytes before_kib after_kib undone < <(XDG_STATE_HOME=$work/state-$count LC_ALL=C \
        QT_QPA_PLATFORM=offscreen "$window" "$dir")
    [ "$undone" = "$count" ] || { echo "the window undid $undone of $count" >&2; exit 1; }
    check_undone "$dir"
    rm -rf "$dir" "$work/state-$count"
    journal_kib=$(( (journal_bytes + 1023) / 1024 ))
    goal_kib=$((2 * journal_kib + fixed_kib))
    added=$((after_kib - before_kib))
    printf '%-8s %10d %12d %12d %12d %7s   (window peak %d KiB before the undo, %d after)\n' window "$count" \
        "$journal_kib" "$added" "$goal_kib" "$(ratio "$added" "$goal_kib")" "$before_kib" "$after_kib"
done
