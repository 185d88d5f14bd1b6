#!/usr/bin/env bash
# The real program in a real X server (Xvfb), driven by real key and mouse
# events through XTEST: a run from the keyboard and the mouse, the error box,
# the About box, a move into a subdirectory, File > Exit with exit code 0, and
# start-up failures (a vanished directory, a missing folder named on the
# command line) with exit code 1, and what a screen reader learns of the
# window through AT-SPI (screen_reader_view.py). One row without a window manager, one
# under openbox, where the window's outer size must survive the frame that
# appears and the boxes are centred frame and all.
# Usage: real_window_xvfb.sh PROGRAM [none|openbox]   (MARV_SCREENSHOT_DIR=dir keeps the screenshots)
# Exits 77 (skipped) only when no X client can reach a freshly started Xvfb,
# or the window manager of the row is not installed.
set -uo pipefail
program=$(realpath "$1")
wm=${2:-none}
work=$(mktemp -d "${TMPDIR:-/tmp}/marv-xvfb-XXXXXX")
xvfb_pid=
wm_pid=
app_pid=
bus_pid=
listener_pid=

cleanup() {
    [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null
    [ -n "$listener_pid" ] && kill "$listener_pid" 2>/dev/null
    [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
    # The accessibility bus the session bus started ends with it.
    [ -n "$bus_pid" ] && kill "$bus_pid" 2>/dev/null
    wait 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 2' INT TERM HUP

# What the test is at, on standard output: a row that runs out of time shows
# where it was.
started=$SECONDS
step() { echo "[$((SECONDS - started)) s] $*"; }

# Gives a window the keyboard focus; a focus that never comes fails here,
# with the rest of the row's output, instead of running out of time.
focus() { # id
    timeout 60 xdotool windowfocus --sync "$1" || fail "window $1 never got the focus"
}

fail() {
    echo "FAIL: $*" >&2
    [ -f "$work/app.log" ] && sed 's/^/program: /' "$work/app.log" >&2
    [ -f "$work/app-failed.log" ] && sed 's/^/program (failed start-up): /' "$work/app-failed.log" >&2
    [ -f "$work/wm.log" ] && sed "s/^/$wm: /" "$work/wm.log" >&2
    if [ -n "$xvfb_pid" ]; then
        kill -0 "$xvfb_pid" 2>/dev/null || echo "the X server ($DISPLAY) has ended" >&2
        sed 's/^/xvfb: /' "$work/xvfb.log" >&2
    fi
    shot "failure" || true
    exit 1
}

shot() { # name
    import -window root "$work/$1-$wm.png" 2>/dev/null || return 1
    if [ -n "${MARV_SCREENSHOT_DIR:-}" ]; then
        mkdir -p "$MARV_SCREENSHOT_DIR" && cp "$work/$1-$wm.png" "$MARV_SCREENSHOT_DIR/"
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

# The outer rectangle of a window, frame included: "x,y,w,h".
outer_geometry() { # id
    local extents
    extents=$(xprop -id "$1" _NET_FRAME_EXTENTS 2>/dev/null | sed -n 's/.*= *//p' | tr -d ' ')
    xwininfo -id "$1" 2>/dev/null | awk -v extents="${extents:-0,0,0,0}" '
        BEGIN { split(extents, e, ",") }
        /Absolute upper-left X/ { x = $4 } /Absolute upper-left Y/ { y = $4 }
        /Width:/ { w = $2 } /Height:/ { h = $2 }
        END { print x - e[1] "," y - e[3] "," w + e[1] + e[2] "," h + e[3] + e[4] }'
}

# Waits until a window's outer rectangle is `want`; a frame that appears
# moves and resizes it for a while after it is mapped.
wait_geometry() { # id want what
    local g
    for _ in $(seq 100); do
        g=$(outer_geometry "$1")
        [ "$g" = "$2" ] && return 0
        sleep 0.1
    done
    fail "$3 at $g, not $2"
}

# The box's outer rectangle must come to sit at the centre of the 1024x768 screen.
check_centred() { # id what
    local g
    for _ in $(seq 100); do
        g=$(outer_geometry "$1")
        IFS=, read -r x y w h <<<"$g"
        [ $((2 * x + w - 1024)) -le 1 ] && [ $((2 * x + w - 1024)) -ge -1 ] &&
            [ $((2 * y + h - 768)) -le 1 ] && [ $((2 * y + h - 768)) -ge -1 ] && return 0
        sleep 0.1
    done
    fail "$2 at $x,$y size ${w}x$h (frame included) is not centred on the screen"
}

# A box asks for a dialog's title bar: no minimise or maximise button nor
# function in its Motif hints, a fixed size (so no window manager offers to
# maximise it) and a close button.
check_dialog_frame() { # id what
    local hints functions decorations actions
    hints=$(xprop -id "$1" _MOTIF_WM_HINTS | sed -n 's/.*= *//p' | tr -d ' ')
    IFS=, read -r _ functions decorations _ <<<"$hints"
    [ -n "$functions" ] && [ $((functions & 0x18)) = 0 ] && [ $((decorations & 0x60)) = 0 ] ||
        fail "$2 asks for minimise or maximise: _MOTIF_WM_HINTS = $hints"
    if [ "$wm" != none ]; then
        actions=$(xprop -id "$1" _NET_WM_ALLOWED_ACTIONS)
        grep -q MAXIMIZE <<<"$actions" && fail "$2 may be maximised: $actions"
        grep -q _NET_WM_ACTION_CLOSE <<<"$actions" || fail "$2 cannot be closed by its frame: $actions"
    fi
    return 0
}

# Waits until a window shows more than a blank face (it has been painted).
wait_drawn() { # id
    for _ in $(seq 50); do
        [ "$(import -window "$1" png:- 2>/dev/null | identify -format %k - 2>/dev/null)" -gt 4 ] 2>/dev/null && return 0
        sleep 0.1
    done
    return 1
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

# The server hands the events to the program in order, so each step needs no
# pause: what must have happened before the next step is waited for there.
key() { xdotool key --delay 60 "$@"; }
typed() { xdotool type --delay 30 "$1"; }

# An X server on a display nobody uses.
. "$(dirname "$0")/../support/xvfb.sh"
if ! marv_start_xvfb "$work"; then
    # Nothing of the program has run: the machine cannot host an X client.
    echo "SKIP: no X client could connect to a fresh Xvfb here (the tries are above)" >&2
    exit 77
fi
step "X server on $DISPLAY"
case "$wm" in
none) ;;
openbox)
    if ! command -v openbox >/dev/null; then
        echo "SKIP: openbox is not installed" >&2
        exit 77
    fi
    # It manages the screen once it has announced itself on the root window.
    openbox --sm-disable >>"$work/wm.log" 2>&1 &
    wm_pid=$!
    for _ in $(seq 600); do
        xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
        kill -0 "$wm_pid" 2>/dev/null || { wm_pid=; fail "openbox ended before it took the screen"; }
        sleep 0.1
    done
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" || fail "openbox runs but has not taken the screen"
    ;;
*)
    echo "usage: $0 PROGRAM [none|openbox]" >&2
    exit 2
    ;;
esac
step "window manager: $wm"
title=$(basename "$program" | cut -d. -f1)
title="${title:0:1}$(echo "${title:1}" | tr '[:upper:]' '[:lower:]')"

# A session bus of our own, on which the program offers its accessibility
# tree (Qt looks for the AT-SPI bus there) and the screen reader's view reads
# it, with Debian's own Python, which holds pyatspi, whatever python3 the PATH finds.
command -v dbus-daemon >/dev/null && /usr/bin/python3 -c 'import pyatspi' 2>/dev/null ||
    fail "the screen reader's view needs dbus-daemon and python3-pyatspi (packages.txt)"
{ read -r DBUS_SESSION_BUS_ADDRESS && read -r bus_pid; } < <(dbus-daemon --session --fork --print-address=1 --print-pid=1)
[ -n "$bus_pid" ] || fail "no session bus"
export DBUS_SESSION_BUS_ADDRESS
screen_reader() { # phase
    timeout 60 /usr/bin/python3 "$(dirname "$0")/screen_reader_view.py" "$1" || fail "what a screen reader learns ($1)"
}

mkdir -p "$work/files/sub"
touch "$work/files/alpha.txt" "$work/files/beta.txt" "$work/files/sub/inner.txt"

(cd "$work/files" && QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 exec "$program") >"$work/app.log" 2>&1 &
app_pid=$!
main=$(wait_window Marvolettiskand) || fail "no main window"
# The outer rectangle is the designed one, also once a frame is round it.
wait_geometry "$main" "208,179,506,291" "the window"
xdotool mousemove --window "$main" 250 120
focus "$main"
wait_drawn "$main"
shot window
screen_reader start

# A screen reader is to hear Undo Rename become enabled by the run below.
/usr/bin/python3 "$(dirname "$0")/screen_reader_view.py" hear-undo-enabled "$work/heard" &
listener_pid=$!
for _ in $(seq 300); do grep -q listening "$work/heard" 2>/dev/null && break; sleep 0.1; done
grep -q listening "$work/heard" 2>/dev/null || fail "the screen reader's listener did not start"

step "main window drawn"
# Keyboard: from the drive selector, Tab passes the file list and the
# directory list and, the button being disabled, lands in the search field.
key Tab Tab Tab
typed ".txt"
key Tab
typed ".doc"
# Mouse: the button.
click_client 268 208
wait_files "$work/files" "alpha.doc beta.doc " || fail "after the run: $(files "$work/files")"
screen_reader after-batch
wait "$listener_pid"
listener_pid=
grep -qx heard "$work/heard" || fail "a screen reader was not told that Undo Rename became enabled: $(cat "$work/heard")"

step "renamed from the keyboard and the mouse"
# A taken name: the error box, captioned with the title; the files stay.
click_client 269 90
key ctrl+a
typed "alpha"
click_client 269 138
key ctrl+a
typed "beta"
click_client 268 208
box=$(wait_window "$title" "$main") || fail "no error box"
check_centred "$box" "the error box"
check_dialog_frame "$box" "the error box"
wait_drawn "$box"
shot error-box
focus "$box"
key Return
wait_gone "$box" || fail "the error box stayed"
[ "$(files "$work/files")" = "alpha.doc beta.doc " ] || fail "the failed run changed files: $(files "$work/files")"

step "error box closed"
# Help > About from the keyboard, closed with Enter.
focus "$main"
key alt+h
key Return
box=$(wait_window "$title" "$main") || fail "no About box"
check_centred "$box" "the About box"
check_dialog_frame "$box" "the About box"
wait_drawn "$box"
shot about-box
focus "$box"
key Return
wait_gone "$box" || fail "the About box stayed"

step "About box closed"
# Into the subdirectory by a double click on its row (the last one), then
# a run there.
focus "$main"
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

step "renamed in the subdirectory"
# File > Preview... from the keyboard (Alt+F opens the menu on its first
# item): the run above shows as one rename the search text no longer finds,
# so the row stays. Closed with Escape, which changes nothing.
key alt+f
key Return
preview=
for _ in $(seq 300); do
    preview=$(xdotool search --onlyvisible --name "^Preview" 2>/dev/null | head -n 1)
    [ -n "$preview" ] && break
    sleep 0.1
done
[ -n "$preview" ] || fail "no Preview dialog"
wait_drawn "$preview"
shot preview
focus "$preview"
key Escape
wait_gone "$preview" || fail "the Preview dialog stayed"
[ "$(files "$work/files/sub")" = "outer.txt " ] || fail "the preview changed files: $(files "$work/files/sub")"

step "preview closed"
# Edit > Undo Rename puts the run in the subdirectory back.
focus "$main"
key alt+e
key Return
wait_files "$work/files/sub" "inner.txt " || fail "the undo did not put the file back: $(files "$work/files/sub")"
# One box says how many files have their names back, centred as the others.
box=$(wait_window "$title" "$main") || fail "no box after the undo"
check_centred "$box" "the box after the undo"
check_dialog_frame "$box" "the box after the undo"
wait_drawn "$box"
shot undone-box
xdotool windowfocus --sync "$box"
key Return
wait_gone "$box" || fail "the box after the undo stayed"
shot window-undone
xdotool windowfocus --sync "$main"

step "undone"
# File > Exit: Alt+F opens the menu on its first item, Preview...; Exit is next.
key alt+f
key Down
key Return
wait_exit "$app_pid" || fail "File > Exit did not end the program"
app_pid=
[ "$exit_code" = 0 ] || fail "File > Exit ended with $exit_code"

step "ended by File > Exit"
# Start-up failure: the current directory no longer exists.
mkdir "$work/gone"
(cd "$work/gone" && rmdir "$work/gone" && exec "$program") >"$work/app-failed.log" 2>&1 &
app_pid=$!
box=$(wait_window "Application Error") || fail "no Application Error box"
check_centred "$box" "the Application Error box"
check_dialog_frame "$box" "the Application Error box"
wait_drawn "$box"
shot startup-failure
focus "$box"
key Return
wait_exit "$app_pid" || fail "the program did not end after the start-up failure"
app_pid=
[ "$exit_code" = 1 ] || fail "start-up failure ended with $exit_code"

# Start-up failure: the folder named on the command line does not exist.
"$program" "$work/no-such-folder" >"$work/app-failed.log" 2>&1 &
app_pid=$!
box=$(wait_window "Application Error") || fail "no Application Error box for a missing folder"
xdotool windowfocus --sync "$box"
key Return
wait_exit "$app_pid" || fail "the program did not end after a missing folder"
app_pid=
[ "$exit_code" = 1 ] || fail "a missing folder ended with $exit_code"

echo "PASS ($wm)"
