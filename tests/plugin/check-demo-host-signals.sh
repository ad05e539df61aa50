#!/usr/bin/env bash
# vek-host with its screen open ends on SIGINT (Ctrl+C) and on SIGTERM as a window close ends
# it: the screen disconnects and reports its close, no box comes up, the host exits 0. Without
# a display it refuses to open a window nobody sees.
set -uo pipefail
host=$1 plugin=$2 database=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
# The host and the module in a folder of their own: the journal and the log go beside it, never
# beside the build's host, where a user's list may lie.
cp "$host" "$plugin" "$work/"
host="$work/vek-host"
export XDG_STATE_HOME="$work/state"
unset VEK_JOURNAL_DIR

for signal in INT TERM; do
    out="$work/$signal.out" err="$work/$signal.err"
    QT_QPA_PLATFORM=offscreen "$host" --database "$database" --token 3 --open >"$out" 2>"$err" &
    pid=$!
    for _ in $(seq 200); do grep -q "SetLibOpen 3" "$out" && break; sleep 0.1; done
    sleep 0.5
    kill "-$signal" "$pid"
    for _ in $(seq 200); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    if kill -0 "$pid" 2>/dev/null; then
        echo "SIG$signal: vek-host still running" >&2
        kill -KILL "$pid"
        status=1
    fi
    wait "$pid"
    code=$?
    cat "$out" "$err"
    [ "$code" -eq 0 ] || { echo "SIG$signal: exit status $code" >&2; status=1; }
    [ "$(cat "$out")" = $'SetLibOpen 3\nResetLibOpen 3' ] ||
        { echo "SIG$signal: unexpected notifications" >&2; status=1; }
    if grep -qi "message:\|invalid database handle" "$err"; then
        echo "SIG$signal: a failure was reported" >&2
        status=1
    fi
done

# No display and no platform named: a clear message and status 1, no crash.
if env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$host" --database "$database" --open \
        >"$work/nodisplay.out" 2>"$work/nodisplay.err"; then
    echo "started without a display" >&2
    status=1
fi
grep -q "no display" "$work/nodisplay.err" || { cat "$work/nodisplay.err"; echo "no message" >&2; status=1; }
exit $status
