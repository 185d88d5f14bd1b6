# Sourced by the scripts that need a real X server: starts Xvfb on a display
# nobody uses and points this shell at it.
#
# marv_start_xvfb WORKDIR [WxHxD]: sets xvfb_pid (for the caller's cleanup trap) and
# DISPLAY, gives Qt a private runtime directory, and drops any offscreen
# platform. Returns 1, with the server's log on stderr, if no client could
# connect to it.
#
# Xvfb picks the display itself (-displayfd with no number): it takes the
# first number whose socket it can bind, so two servers started at the same
# moment by tests that run side by side never share one, and it writes the
# number once it accepts clients. A number chosen here from the process id
# and the files in /tmp could be chosen by both (with -displayfd the server
# makes no lock file), and the second server then ended.
# -noreset: by default the server resets when its last client leaves, and a
# client that connects during the reset is dropped before its set-up is
# answered ("could not connect to display"): the next program a test starts
# after xdpyinfo, or after the only window closed, meets exactly that moment.
marv_start_xvfb() {
    local work=$1 screen=${2:-1024x768x24} log
    log="$work/xvfb.log"
    rm -f "$work/display"
    Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp -noreset 3>"$work/display" 2>"$log" &
    xvfb_pid=$!
    # The number comes once the server is ready, or the server ends; a
    # server that does neither for a minute is reported, not waited on.
    local _
    for _ in $(seq 1200); do
        grep -q '^[0-9][0-9]*$' "$work/display" 2>/dev/null && break
        if ! kill -0 "$xvfb_pid" 2>/dev/null; then
            marv_xvfb_failed "the server has ended"
            return 1
        fi
        sleep 0.05
    done
    if ! grep -q '^[0-9][0-9]*$' "$work/display" 2>/dev/null; then
        marv_xvfb_failed "the server runs but has not said it is ready after a minute"
        return 1
    fi
    export DISPLAY=":$(cat "$work/display")"
    if ! xdpyinfo >/dev/null 2>"$work/xdpyinfo.err"; then
        marv_xvfb_failed "the server runs, but xdpyinfo could not connect to it"
        kill "$xvfb_pid" 2>/dev/null
        wait "$xvfb_pid" 2>/dev/null
        xvfb_pid=
        return 1
    fi
    export XDG_RUNTIME_DIR="$work/runtime"
    mkdir -p -m 700 "$XDG_RUNTIME_DIR"
    unset QT_QPA_PLATFORM
    return 0
}

marv_xvfb_failed() { # what
    {
        echo "Xvfb: $1."
        sed 's/^/  xvfb: /' "$work/xvfb.log"
        [ -f "$work/xdpyinfo.err" ] && sed 's/^/  xdpyinfo: /' "$work/xdpyinfo.err"
    } >&2
}
