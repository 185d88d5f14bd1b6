#!/usr/bin/env bash
# The window's benchmarks in one run, under a private Xvfb:
#  1. start-up to the first painted window and peak RSS, the program against
#     an empty Qt main window built the same way (the floor), in a directory
#     of 100 files, of 100,000 and of 1,000,000 (memory goal: the floor plus
#     twice the bytes of the names; start-up goal: the floor plus 1.2x one bare
#     readdir+sort of the directory, timed in the same rounds);
#  2. a rename run over 100,000 and 1,000,000 files through the window against
#     the same run through marvolettiskand-cli (goal: 1.3x).
# bench/goals_bench.sh runs this one and compares the figures across sizes.
# usage: bench/ui_bench.sh BUILD_DIR
# env:   UI_BENCH_ROOT   where the file trees go (default /dev/shm)
#        UI_BENCH_RUNS   start-ups per program (default 15), UI_BENCH_RENAME_RUNS (default 5)
#        UI_BENCH_COUNTS directory sizes for start-up (default "100 100000 1000000")
#        UI_BENCH_RENAME_COUNTS files for the run through the window (default "100000 1000000")
set -euo pipefail
# A desktop has a session bus; without one, Qt's accessibility bridge forks
# dbus-launch at the first focus change, which no desktop start-up pays.
if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ] && command -v dbus-run-session >/dev/null; then
    exec dbus-run-session -- "$0" "$@"
fi
build=$(cd "${1:?usage: $0 BUILD_DIR}" && pwd)
root=${UI_BENCH_ROOT:-/dev/shm}
runs=${UI_BENCH_RUNS:-15}
rename_runs=${UI_BENCH_RENAME_RUNS:-5}
counts=${UI_BENCH_COUNTS:-100 100000 1000000}
rename_counts=${UI_BENCH_RENAME_COUNTS:-100000 1000000}
bench=$build/bench
cli=$build/cli/marvolettiskand-cli
for program in "$bench/ui_startup_floor" "$bench/ui_startup_app" "$bench/ui_startup_bench" \
    "$bench/ui_window_run_bench" "$bench/cli_make_files" "$bench/marv_bench_bare_listing" "$cli"; do
    [ -x "$program" ] || { echo "missing $program: build the target bench-ui" >&2; exit 2; }
done

work=$(mktemp -d "$root/marv-ui-bench.XXXXXX")
xvfb_pid=
cleanup() {
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
    wait 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 2' INT TERM HUP

. "$(dirname "$0")/../tests/support/xvfb.sh"
marv_start_xvfb "$work" || exit 2

names_bytes() { # dir: the bytes of the names, one terminator each
    find "$1" -mindepth 1 -maxdepth 1 -printf '%f\n' | wc -c
}

echo "start-up to the first painted window under Xvfb, median of $runs; peak RSS; ratios to the empty Qt main window"
for count in $counts; do
    dir="$work/start-$count"
    mkdir "$dir"
    "$bench/cli_make_files" "$dir" "$count"
    echo " in a directory of $count files ($(names_bytes "$dir") bytes of names):"
    MARV_BARE_LISTING="$bench/marv_bench_bare_listing" "$bench/ui_startup_bench" "$runs" "$dir" "$(names_bytes "$dir")" "$bench/ui_startup_floor" "$bench/ui_startup_app"
    rm -rf "$dir"
done

echo "rename runs IMG_ -> img- through the window (click to repainted list) vs marvolettiskand-cli, on $(findmnt -n -o FSTYPE -T "$root" 2>/dev/null | head -n1)"
for count in $rename_counts; do
    "$bench/ui_window_run_bench" "$work" "$count" "$rename_runs" "$cli" "$bench/cli_make_files"
done
