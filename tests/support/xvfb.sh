# Sourced by the scripts that need a real X server: starts Xvfb on a display
# nobody uses and points this shell at it.
#
# marv_start_xvfb WORKDIR [WxHxD]: sets xvfb_pid (for the caller's cleanup trap) and
# DISPLAY, gives Qt a private runtime directory, and drops any offscreen
# platform. A server counts as started only once a client has connected to
# it: "ready" on the display fd is not enough on every machine, so each try
# is checked with xdpyinfo and, failing that, the next try takes another
# display. Returns 1, with what each try printed on stderr, if none worked.
marv_start_xvfb() {
    local work=$1 screen=${2:-1024x768x24} try n log
    # Away from :0 and the low numbers a desktop or another test run may own.
    n=$((100 + $$ % 400))
    for try in 1 2 3 4; do
        while [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ]; do n=$((n + 1)); done
        log="$work/xvfb-$try.log"
        rm -f "$work/display"
        Xvfb ":$n" -displayfd 3 -screen 0 "$screen" -nolisten tcp 3>"$work/display" 2>"$log" &
        xvfb_pid=$!
        if marv_wait_xvfb "$work/display" ":$n"; then
            export DISPLAY=":$n"
            export XDG_RUNTIME_DIR="$work/runtime"
            mkdir -p -m 700 "$XDG_RUNTIME_DIR"
            unset QT_QPA_PLATFORM
            return 0
        fi
        {
            echo "Xvfb try $try on :$n: no client could connect."
            kill -0 "$xvfb_pid" 2>/dev/null && echo "  the server is running" || echo "  the server has ended"
            sed 's/^/  xvfb: /' "$log"
            xdpyinfo -display ":$n" 2>&1 | head -n 3 | sed 's/^/  xdpyinfo: /'
            ls -la /tmp/.X11-unix 2>&1 | sed 's/^/  /'
        } >&2
        kill "$xvfb_pid" 2>/dev/null
        wait "$xvfb_pid" 2>/dev/null
        xvfb_pid=
        n=$((n + 1))
    done
    return 1
}

# Waits for the ready line on the display fd, then for a client connection.
marv_wait_xvfb() { # display-file display
    local _
    for _ in $(seq 100); do
        [ -s "$1" ] && break
        kill -0 "$xvfb_pid" 2>/dev/null || return 1
        sleep 0.1
    done
    [ -s "$1" ] || return 1
    for _ in $(seq 50); do
        xdpyinfo -display "$2" >/dev/null 2>&1 && return 0
        kill -0 "$xvfb_pid" 2>/dev/null || return 1
        sleep 0.1
    done
    return 1
}
