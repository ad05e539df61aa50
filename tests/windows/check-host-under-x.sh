#!/usr/bin/env bash
# vek-host.exe under wine on an Xvfb of its own, driven with real X key events (xdotool): it
# lists the module, opens the screen (SetLibOpen with the token), a typed text that is no number
# brings up its box, and closing the screen's window tells the host (ResetLibOpen).
#   check-host-under-x.sh WINEPREFIX vek-host.exe Sarvel.dll fbclient.dll
set -u
prefix="$1"
work=$(mktemp -d)
xvfb=""
host=""
cleanup() {
    [ -n "$host" ] && kill "$host" 2>/dev/null
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAILED: $*" >&2; cat "$work/out" "$work/err" >&2 2>/dev/null; exit 1; }
await() { for _ in $(seq 300); do "$@" && return 0; sleep 0.1; done; return 1; }
cp "$2" "$3" "$4" "$work/" || fail "cannot copy the host and the module"

Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.err" &
xvfb=$!
await test -s "$work/display" || fail "Xvfb did not start"
export DISPLAY=":$(head -1 "$work/display")"
export WINEPREFIX="$prefix" WINEARCH=win32 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
export VEK_INI='C:\vek-tests-no-settings.ini'

(cd "$work" && exec wine ./vek-host.exe --open --token 5 --database 'C:\dados\vek.fdb') \
    >"$work/out" 2>"$work/err" &
host=$!
await grep -q "^SetLibOpen 5" "$work/out" || fail "no SetLibOpen 5"
LC_ALL=C grep -q "(icon 24), category: .* (icon 8)" "$work/out" || fail "the module's menu entry"
screen=""
find_screen() { screen=$(xdotool search --onlyvisible --name "Entregas" 2>/dev/null | head -1); [ -n "$screen" ]; }
await find_screen || fail "no screen window"

boxes() { xdotool search --onlyvisible --name "^vek-host$" 2>/dev/null | wc -l; }
before=$(boxes)
sleep 0.5
xdotool type --delay 60 "12a" 2>/dev/null
xdotool key Return 2>/dev/null
box_up() { [ "$(boxes)" -gt "$before" ]; }
await box_up || fail "no box for a text that is no number"
xdotool key Return 2>/dev/null
box_gone() { [ "$(boxes)" -eq "$before" ]; }
await box_gone || fail "the box did not close"

xdotool windowactivate --sync "$screen" 2>/dev/null
xdotool key --window "$screen" alt+F4 2>/dev/null
await grep -q "^ResetLibOpen 5" "$work/out" || fail "no ResetLibOpen 5 after the screen closed"
echo "vek-host.exe: SetLibOpen 5, the box, ResetLibOpen 5"
