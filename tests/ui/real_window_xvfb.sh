#!/usr/bin/env bash
# The real program in a real X server (Xvfb, no window manager), driven by
# real key and mouse events through XTEST: a run from the keyboard and the
# mouse, the error box, the About box, a move into a subdirectory, File >
# Exit with exit code 0, and a start-up failure with exit code 1.
# Usage: real_window_xvfb.sh PROGRAM   (MARV_SCREENSHOT_DIR=dir keeps the screenshots)
# Exits 77 (skipped) only when no X client can reach a freshly started Xvfb.
set -uo pipefail
program=$(realpath "$1")
work=$(mktemp -d "${TMPDIR:-/tmp}/marv-xvfb-XXXXXX")
xvfb_pid=
app_pid=

cleanup() {
    [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
    wait 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 2' INT TERM HUP

fail() {
    echo "FAIL: $*" >&2
    [ -f "$work/app.log" ] && sed 's/^/program: /' "$work/app.log" >&2
    if [ -n "$xvfb_pid" ]; then
        kill -0 "$xvfb_pid" 2>/dev/null || echo "the X server ($DISPLAY) has ended" >&2
        cat "$work"/xvfb-*.log 2>/dev/null | sed 's/^/xvfb: /' >&2
    fi
    shot "failure" || true
    exit 1
}

shot() { # name
    import -window root "$work/$1.png" 2>/dev/null || return 1
    if [ -n "${MARV_SCREENSHOT_DIR:-}" ]; then
        mkdir -p "$MARV_SCREENSHOT_DIR" && cp "$work/$1.png" "$MARV_SCREENSHOT_DIR/"
    fi
}

files() { # the plain files of a directory, sorted, on one line
    (cd "$1" && find . -maxdepth 1 -type f -printf '%f\n' | LC_ALL=C sort | tr '\n' ' ')
}

# Waits until the window whose name matches exactly appears; prints its id.
wait_window() { # name [not-this-id]
    local id
    for _ in $(seq 300); do
        for id in $(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null); do
            if [ "$id" != "${2:-}" ] && [ "$(xdotool getwindowname "$id")" = "$1" ]; then
                echo "$id"
                return 0
            fi
        done
        sleep 0.1
    done
    return 1
}

wait_gone() { # id
    for _ in $(seq 300); do
        xdotool search --onlyvisible --name . 2>/dev/null | grep -qx "$1" || return 0
        sleep 0.1
    done
    return 1
}

# The box's rectangle must sit at the centre of the 1024x768 screen.
check_centred() { # id what
    local g
    g=$(xwininfo -id "$1" | awk '/Absolute upper-left X/{x=$4} /Absolute upper-left Y/{y=$4} /Width/{w=$2} /Height/{h=$2} END{print x, y, w, h}')
    set -- $g "$2"
    [ $((2 * $1 + $3 - 1024)) -le 1 ] && [ $((2 * $1 + $3 - 1024)) -ge -1 ] &&
        [ $((2 * $2 + $4 - 768)) -le 1 ] && [ $((2 * $2 + $4 - 768)) -ge -1 ] ||
        fail "$5 at $1,$2 size $3x$4 is not centred on the screen"
}

wait_exit() { # pid -> sets exit_code
    for _ in $(seq 300); do
        kill -0 "$1" 2>/dev/null || break
        sleep 0.1
    done
    kill -0 "$1" 2>/dev/null && return 1
    wait "$1"
    exit_code=$?
    return 0
}

wait_files() { # dir expected
    for _ in $(seq 200); do
        [ "$(files "$1")" = "$2" ] && return 0
        sleep 0.1
    done
    return 1
}

# Clicks at a point of the main window's client area (below the menu bar).
menu_bar=19
click_client() { # x y [repeat]
    xdotool mousemove --window "$main" "$1" $(($2 + menu_bar)) click --repeat "${3:-1}" --delay 80 1
}

key() { xdotool key --delay 60 "$@"; sleep 0.2; }
typed() { xdotool type --delay 30 "$1"; sleep 0.2; }

# An X server on a display nobody uses.
. "$(dirname "$0")/../support/xvfb.sh"
if ! marv_start_xvfb "$work"; then
    # Nothing of the program has run: the machine cannot host an X client.
    echo "SKIP: no X client could connect to a fresh Xvfb here (the tries are above)" >&2
    exit 77
fi
title=$(basename "$program" | cut -d. -f1)
title="${title:0:1}$(echo "${title:1}" | tr '[:upper:]' '[:lower:]')"

mkdir -p "$work/files/sub"
touch "$work/files/alpha.txt" "$work/files/beta.txt" "$work/files/sub/inner.txt"

(cd "$work/files" && exec "$program") >"$work/app.log" 2>&1 &
app_pid=$!
main=$(wait_window Marvolettiskand) || fail "no main window"
xdotool mousemove --window "$main" 250 120
xdotool windowfocus --sync "$main"
sleep 0.5
shot window

geometry=$(xwininfo -id "$main" | awk '/Absolute upper-left X/{x=$4} /Absolute upper-left Y/{y=$4} /Width/{w=$2} /Height/{h=$2} END{print x","y","w","h}')
[ "$geometry" = "208,179,506,291" ] || fail "window at $geometry, not 208,179,506,291"

# Keyboard: from the drive selector, Tab passes the file list and the
# directory list and, the button being disabled, lands in the search field.
key Tab Tab Tab
typed ".txt"
key Tab
typed ".doc"
# Mouse: the button.
click_client 268 208
wait_files "$work/files" "alpha.doc beta.doc " || fail "after the run: $(files "$work/files")"

# A taken name: the error box, captioned with the title; the files stay.
click_client 269 90
key ctrl+a
typed "alpha"
click_client 269 138
key ctrl+a
typed "beta"
click_client 268 208
box=$(wait_window "$title" "$main") || fail "no error box"
sleep 0.3
shot error-box
check_centred "$box" "the error box"
xdotool windowfocus --sync "$box"
key Return
wait_gone "$box" || fail "the error box stayed"
[ "$(files "$work/files")" = "alpha.doc beta.doc " ] || fail "the failed run changed files: $(files "$work/files")"

# Help > About from the keyboard, closed with Enter.
xdotool windowfocus --sync "$main"
key alt+h
key Return
box=$(wait_window "$title" "$main") || fail "no About box"
sleep 0.3
shot about-box
check_centred "$box" "the About box"
xdotool windowfocus --sync "$box"
key Return
wait_gone "$box" || fail "the About box stayed"

# Into the subdirectory by a double click on its row (the last one), then
# a run there.
xdotool windowfocus --sync "$main"
depth=$(echo "$work/files" | tr -cd '/' | wc -c)
click_client 60 $((32 + 1 + (depth + 1) * 16 + 8)) 2
click_client 269 90
key ctrl+a
typed "inner"
click_client 269 138
key ctrl+a
typed "outer"
click_client 268 208
wait_files "$work/files/sub" "outer.txt " || fail "no run in the subdirectory: $(files "$work/files/sub")"
shot window-after

# File > Exit: Alt+F opens the menu on its item, Enter chooses it.
key alt+f
key Return
wait_exit "$app_pid" || fail "File > Exit did not end the program"
app_pid=
[ "$exit_code" = 0 ] || fail "File > Exit ended with $exit_code"

# Start-up failure: the current directory no longer exists.
mkdir "$work/gone"
(cd "$work/gone" && rmdir "$work/gone" && exec "$program") >"$work/app-failed.log" 2>&1 &
app_pid=$!
box=$(wait_window "Application Error") || fail "no Application Error box"
sleep 0.3
shot startup-failure
check_centred "$box" "the Application Error box"
xdotool windowfocus --sync "$box"
key Return
wait_exit "$app_pid" || fail "the program did not end after the start-up failure"
app_pid=
[ "$exit_code" = 1 ] || fail "start-up failure ended with $exit_code"

echo "PASS"
