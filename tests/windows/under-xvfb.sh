#!/bin/sh
# Runs a command (a Windows test under wine) on an X server of its own: Xvfb on a free display,
# gone when the command ends. The command's exit status is the script's.
set -u
state=$(mktemp -d)
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$state/display" 2>"$state/xvfb.err" &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null; wait "$xvfb" 2>/dev/null; rm -rf "$state"' EXIT
for _ in $(seq 300); do
    [ -s "$state/display" ] && break
    kill -0 "$xvfb" 2>/dev/null || { cat "$state/xvfb.err" >&2; exit 1; }
    sleep 0.05
done
[ -s "$state/display" ] || { echo "Xvfb did not start" >&2; exit 1; }
DISPLAY=":$(head -1 "$state/display")"
export DISPLAY
"$@"
