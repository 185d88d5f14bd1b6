#!/usr/bin/env bash
# Installs what is missing, configures and builds; then starts the program
# (`./setup.sh run`, the default) or runs every test (`./setup.sh test`).
set -euo pipefail
cd "$(dirname "$0")"
mode=${1:-run}
jobs=$(nproc 2>/dev/null || echo 2)

mapfile -t wanted < <(sed -e 's/#.*//' -e '/^[[:space:]]*$/d' packages.txt)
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
    build build
    if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
        # No display to show the window on (a server, a container): give it a
        # virtual one that screenshots can be taken of, and stop it afterwards.
        n=99
        while [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done
        Xvfb ":$n" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
        xvfb=$!
        trap 'kill "$xvfb" 2>/dev/null || true' EXIT
        for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.1; done
        export DISPLAY=":$n"
        echo "No display found: the window runs on the virtual display $DISPLAY (Xvfb)." >&2
        ./build/app/marvolettiskand
        exit
    fi
    exec ./build/app/marvolettiskand
    ;;
test)
    build build
    ctest --test-dir build --output-on-failure -j "$jobs"
    JOBS=$jobs tests/package/check-package.sh build
    echo "== again with -fsanitize=address,undefined"
    # Unoptimised: it builds in half the time, and the sanitizers see more.
    build build-asan -DCMAKE_BUILD_TYPE=Debug -DMARV_SANITIZE=ON -DMARV_BUILD_BENCH=OFF
    ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
        ctest --test-dir build-asan --output-on-failure -j "$jobs" -LE nosan
    ;;
*)
    echo "usage: $0 [run|test]" >&2
    exit 2
    ;;
esac
