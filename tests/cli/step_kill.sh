# A batch killed between two system calls of one rename, for the script
# tests (remount_repair.sh) and the window's test on a FUSE volume: the
# steps of the middle file are read off a trace of the same batch run
# through once on a fresh copy of the files beside it; strace then holds
# the chosen step at its entry in the batch that counts, and the program is
# killed there (SIGKILL first, while strace holds it: the step is never
# taken), so that every step before it was taken and none after it.
# Sourced; needs strace.
#
#   kill_between_steps CLI STATE DIR POINT LISTED NEW -- ARGUMENTS...
#
# POINT 1 kills after the middle file's first step, 2 after its second, ...;
# LISTED and NEW are the middle file's names. The files of DIR are copied
# for the run through to DIR.through (DIR/.through in a volume's root),
# which is removed again. Sets
# $killed_pid (the program's process id: it names the temporary name) and
# $step_count (how many steps the middle file takes); returns 3 when it
# takes no more than POINT steps (nothing to kill between), 1 on a failure
# (said on standard error).
#
# With STEP_KILL_DAEMON set to the process id of the volume's FUSE daemon,
# the daemon is killed instead while the program is held, and the program
# is let go: the held step and every call after it meet a volume that is
# gone (ENOTCONN), as when a card's driver dies mid-batch. The function
# returns once the program has ended.

step_kill_calls=mknodat,linkat,unlinkat,renameat,renameat2

# The middle file's steps in the trace $1, one "CALL WHEN" a line: CALL its
# system call, WHEN its occurrence among the calls of that name.
middle_file_steps() {
    local trace=$1 listed=$2 new=$3 stem=${2%.*}
    awk -v listed="\"$listed\"" -v new="\"$new\"" -v temporary="\"$stem~renaming-" '
        {
            call = substr($0, 1, index($0, "(") - 1)
            if (call == "" || substr($0, 1, 3) == "---" || substr($0, 1, 3) == "+++") next
            seen[call]++
            if ($0 !~ /= 0$/) next
            if (index($0, listed) || index($0, new) || index($0, temporary)) print call, seen[call]
        }' "$trace"
}

kill_between_steps() {
    local cli=$1 state=$2 dir=$3 point=$4 listed=$5 new=$6
    shift 7
    local work steps call when tracer
    work=$(mktemp -d "${TMPDIR:-/tmp}/marv-step-kill.XXXXXX") || return 1
    # The run through happens on the same volume: beside DIR, or inside it
    # where DIR is the volume's root (and is gone before the batch that counts).
    local through=$dir.through
    [ "$(stat -c %d "$dir")" = "$(stat -c %d "$dir/..")" ] || through=$dir/.through
    rm -rf "$through"
    # Contents only: FAT keeps no owners or modes to copy.
    mkdir "$through" && cp -r "$dir"/* "$through"/ || { rm -rf "$work" "$through"; return 1; }
    mkdir "$work/state"
    strace -qq -o "$work/through" -e trace=$step_kill_calls \
        env XDG_STATE_HOME="$work/state" "$cli" -C "$through" "$@" >/dev/null 2>&1
    rm -rf "$through"
    steps=$(middle_file_steps "$work/through" "$listed" "$new")
    step_count=$(printf '%s\n' "$steps" | grep -c .)
    if [ "$step_count" -le "$point" ]; then
        rm -rf "$work"
        return 3
    fi
    read -r call when <<<"$(printf '%s\n' "$steps" | sed -n "$((point + 1))p")"
    strace -qq -o "$work/kill" -e trace=$step_kill_calls -e "inject=$call:delay_enter=60000000:when=$when" \
        env XDG_STATE_HOME="$state" "$cli" -C "$dir" "$@" >"$work/out" 2>&1 &
    tracer=$!
    killed_pid=
    # Held: strace has written the call's line (at its entry, without a
    # result) and the program is in a tracing stop.
    local held= started=$SECONDS state= children= child= stat=
    # Bounded below the hold's own minute.
    while [ $((SECONDS - started)) -lt 50 ]; do
        # The child that runs the program: strace forks short-lived
        # children of its own first, to try what the kernel can do. /proc's
        # files end without a newline: read gives the line and a failure.
        if [ -z "$killed_pid" ]; then
            children=
            read -r children <"/proc/$tracer/task/$tracer/children" 2>/dev/null
            for child in $children; do
                [ "/proc/$child/exe" -ef "$cli" ] && killed_pid=$child
            done
        fi
        state=
        if [ -n "$killed_pid" ]; then
            stat=
            read -r stat <"/proc/$killed_pid/stat" 2>/dev/null
            stat=${stat##*) }
            state=${stat%% *}
        fi
        if [ "$state" = t ] && [ "$(grep -c "^$call(" "$work/kill" 2>/dev/null)" -ge "$when" ]; then
            held=1
            break
        fi
        kill -0 "$tracer" 2>/dev/null || break
        sleep 0.02
    done
    if [ -n "${STEP_KILL_DAEMON:-}" ] && [ -n "$held" ]; then
        kill -KILL "$STEP_KILL_DAEMON" 2>/dev/null
        # The tracer's end lets the program go on from the held call.
        kill -KILL "$tracer" 2>/dev/null
        wait "$tracer" 2>/dev/null
        local ended=
        while [ $((SECONDS - started)) -lt 50 ]; do
            [ -e "/proc/$killed_pid" ] || { ended=1; break; }
            # A zombie whose parent is gone is reaped by init.
            stat=
            read -r stat <"/proc/$killed_pid/stat" 2>/dev/null
            stat=${stat##*) }
            [ "${stat%% *}" = Z ] && { ended=1; break; }
            sleep 0.02
        done
        [ -n "$ended" ] || { echo "kill_between_steps: the program did not end once its volume was gone" >&2; kill -KILL "$killed_pid" 2>/dev/null; }
    else
        [ -n "$killed_pid" ] && kill -KILL "$killed_pid" 2>/dev/null
        kill -KILL "$tracer" 2>/dev/null
        wait "$tracer" 2>/dev/null
    fi
    local line
    line=$(grep "^$call(" "$work/kill" | sed -n "${when}p")
    if [ -z "$held" ] || ! { [[ $line == *"\"$listed\""* ]] || [[ $line == *"\"$new\""* ]] || [[ $line == *"~renaming-"* ]]; }; then
        echo "kill_between_steps: strace did not hold $call #$when of $listed (held: ${held:-no}; program" \
            "${killed_pid:-not seen}, last state ${state:-none}, after $((SECONDS - started)) s; line: $line)" >&2
        cat "$work/out" >&2
        rm -rf "$work"
        return 1
    fi
    rm -rf "$work"
    return 0
}
