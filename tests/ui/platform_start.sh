#!/usr/bin/env bash
# How the window starts on the platforms outside X11.
#   no-platform PROGRAM: with no usable platform (a Wayland display that is not
#     there, no X display, a plugin that does not exist) start-up ends with Qt's
#     message and exit status 1, never an abort.
#   weston PROGRAM DESKTOP_ENTRY: under weston's headless back end the window
#     starts on Wayland (its surface configured and drawn), its app id is the
#     desktop entry's id, and SIGTERM then ends its event loop with 143.
#     Exits 77 (skipped) where weston or Qt's Wayland plugin cannot run.
set -uo pipefail
mode=$1
program=$(realpath "$2")
work=$(mktemp -d "${TMPDIR:-/tmp}/marv-platform.XXXXXX")
weston_pid=
app_pid=
cleanup() {
    [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null
    [ -n "$weston_pid" ] && kill "$weston_pid" 2>/dev/null
    wait 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
mkdir -m 700 "$work/runtime"
export XDG_RUNTIME_DIR="$work/runtime"

case "$mode" in
no-platform)
    # name | environment (env arguments) | what the message must say
    while IFS='|' read -r name environment said; do
        # shellcheck disable=SC2086 # the environment is a list of words
        env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM $environment "$program" >"$work/out" 2>&1
        status=$?
        if [ "$status" != 1 ]; then
            fail "$name: exit status $status, not 1"
            sed 's/^/    | /' "$work/out" >&2
        elif ! grep -qF "$said" "$work/out"; then
            fail "$name: the message does not say \"$said\""
            sed 's/^/    | /' "$work/out" >&2
        else
            echo "ok   $name"
        fi
    done <<'CASES'
a Wayland display that is not there|QT_QPA_PLATFORM=wayland WAYLAND_DISPLAY=marv-no-such-display|no Qt platform plugin could be initialized
no X display|QT_QPA_PLATFORM=xcb|could not connect to display
a plugin that does not exist|QT_QPA_PLATFORM=marv-no-such-plugin|Could not find the Qt platform plugin "marv-no-such-plugin"
CASES
    ;;
weston)
    desktop_id=$(basename "$3" .desktop)
    command -v weston >/dev/null || { echo "SKIP: weston is not installed"; exit 77; }
    socket="marv-$$"
    weston --backend=headless-backend.so --no-config --idle-time=0 --socket="$socket" >"$work/weston.log" 2>&1 &
    weston_pid=$!
    for _ in $(seq 100); do
        [ -S "$XDG_RUNTIME_DIR/$socket" ] && break
        kill -0 "$weston_pid" 2>/dev/null || break
        sleep 0.1
    done
    if [ ! -S "$XDG_RUNTIME_DIR/$socket" ]; then
        echo "SKIP: weston's headless back end does not run here"
        sed 's/^/    | /' "$work/weston.log"
        exit 77
    fi
    mkdir "$work/folder"
    # The client's side of the protocol, as libwayland writes it, tells what the window did.
    WAYLAND_DISPLAY="$socket" QT_QPA_PLATFORM=wayland WAYLAND_DEBUG=client \
        "$program" "$work/folder" >"$work/app.log" 2>&1 &
    app_pid=$!
    drawn=
    for _ in $(seq 300); do
        # Configured, then a buffer attached and committed: the window is on screen.
        if grep -q 'xdg_surface@[0-9]*\.ack_configure' "$work/app.log" \
            && grep -q 'wl_surface@[0-9]*\.attach(wl_buffer@' "$work/app.log"; then
            drawn=yes
            break
        fi
        kill -0 "$app_pid" 2>/dev/null || break
        sleep 0.1
    done
    if ! kill -0 "$app_pid" 2>/dev/null; then
        wait "$app_pid"
        status=$?
        app_pid=
        if grep -q 'Could not find the Qt platform plugin "wayland"' "$work/app.log"; then
            echo "SKIP: Qt's Wayland platform plugin (qt6-wayland) is not installed"
            exit 77
        fi
        fail "the window ended with $status before it was drawn"
        grep -v '^\[' "$work/app.log" | sed 's/^/    | /' >&2
    elif [ -z "$drawn" ]; then
        fail "the window was not drawn under weston"
        tail -20 "$work/app.log" | sed 's/^/    | /' >&2
    else
        echo "ok   the window starts under weston and is drawn"
        app_id=$(sed -n 's/.*xdg_toplevel@[0-9]*\.set_app_id("\(.*\)")$/\1/p' "$work/app.log" | tail -1)
        if [ "$app_id" = "$desktop_id" ]; then
            echo "ok   its app id is the desktop entry's id, $desktop_id"
        else
            fail "app id \"$app_id\", the desktop entry is $desktop_id.desktop"
        fi
        kill -TERM "$app_pid"
        wait "$app_pid"
        status=$?
        app_pid=
        if [ "$status" = 143 ]; then
            echo "ok   SIGTERM ends its event loop with 143"
        else
            fail "SIGTERM ended the window with $status, not 143"
            grep -v '^\[' "$work/app.log" | sed 's/^/    | /' >&2
        fi
    fi
    ;;
*)
    echo "usage: $0 no-platform PROGRAM | weston PROGRAM DESKTOP_ENTRY" >&2
    exit 2
    ;;
esac
[ "$failures" = 0 ]
