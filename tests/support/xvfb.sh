# Sourced by the scripts that need a real X server: starts Xvfb on a display
# nobody uses and points this shell at it.
#
# marv_start_xvfb WORKDIR: sets xvfb_pid (for the caller's cleanup trap) and
# DISPLAY, gives Qt a private runtime directory, and drops any offscreen
# platform. Returns 1, with the server's log on stderr, if it did not start.
marv_start_xvfb() {
    local work=$1
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
    xvfb_pid=$!
    for _ in $(seq 100); do
        [ -s "$work/display" ] && break
        sleep 0.1
    done
    if [ ! -s "$work/display" ]; then
        echo "Xvfb did not start:" >&2
        cat "$work/xvfb.log" >&2
        return 1
    fi
    export DISPLAY=":$(head -n1 "$work/display")"
    export XDG_RUNTIME_DIR="$work/runtime"
    mkdir -m 700 "$XDG_RUNTIME_DIR"
    unset QT_QPA_PLATFORM
}
