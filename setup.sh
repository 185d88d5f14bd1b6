#!/usr/bin/env bash
# Installs what is missing, configures and builds; then starts the program
# (`./setup.sh run`, the default) or runs every test (`./setup.sh test`).
set -euo pipefail
cd "$(dirname "$0")"
mode=${1:-run}
jobs=$(nproc 2>/dev/null || echo 2)

case "$mode" in
run) sections="build run" ;;
test) sections="build run test bench" ;;
*)
    echo "usage: $0 [run|test]" >&2
    exit 2
    ;;
esac
# The packages under the [section] headers of packages.txt that this mode needs.
mapfile -t wanted < <(awk -v sections=" $sections " '
    { sub(/#.*/, ""); gsub(/[[:space:]]+/, "") }
    /^\[.*\]$/ { section = substr($0, 2, length($0) - 2); next }
    $0 != "" && index(sections, " " section " ") { print }' packages.txt)
missing=()
for p in "${wanted[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    if [ "$(id -u)" = 0 ]; then
        export DEBIAN_FRONTEND=noninteractive
        apt-get update -q
        apt-get install -y -q --no-install-recommends "${missing[@]}"
    else
        echo "Missing packages. Run as root:" >&2
        echo "  apt-get install -y ${missing[*]}" >&2
        exit 1
    fi
fi

build() { # dir, extra cmake args (a later -DCMAKE_BUILD_TYPE wins)...
    local dir=$1; shift
    cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
    cmake --build "$dir" -j "$jobs"
}

case "$mode" in
run)
    # Without the test packages: the program alone.
    build build -DMARV_BUILD_TESTS=OFF -DMARV_BUILD_BENCH=OFF
    if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
        # No display to show the window on (a server, a container): give it a
        # virtual one that screenshots can be taken of, and stop it afterwards.
        . tests/support/xvfb.sh
        xvfb_work=$(mktemp -d "${TMPDIR:-/tmp}/marvolettiskand-display.XXXXXX")
        xvfb_pid=
        trap '[ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null; rm -rf "$xvfb_work"' EXIT
        marv_start_xvfb "$xvfb_work" 1280x800x24 || { echo "Xvfb could not be started." >&2; exit 1; }
        echo "No display found: the window runs on the virtual display $DISPLAY (Xvfb)." >&2
        ./build/app/marvolettiskand
        exit
    fi
    exec ./build/app/marvolettiskand
    ;;
test)
    build build -DMARV_BUILD_TESTS=ON -DMARV_BUILD_BENCH=ON
    ctest --test-dir build --output-on-failure -j "$jobs"
    JOBS=$jobs tests/package/check-package.sh build
    echo "== again with -fsanitize=address,undefined"
    # Unoptimised: it builds in half the time, and the sanitizers see more.
    build build-asan -DCMAKE_BUILD_TYPE=Debug -DMARV_SANITIZE=ON -DMARV_BUILD_BENCH=OFF
    ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
        ctest --test-dir build-asan --output-on-failure -j "$jobs" -LE nosan
    ;;
esac
