#!/usr/bin/env bash
# Ctrl+C (SIGINT) and SIGTERM while a modal window of the module is up, on a real X server
# (Xvfb) with real X key and mouse events (xdotool): the "Pedido não encontrado." box, the box of
# an opening that failed, the report preview. Each time the host answers the window as its cancel
# or only button, closes its screen (one ResetLibOpen), exits 0, and does so within a second.
set -uo pipefail
host=$1 plugin=$2 demo_db=$3
source "$(dirname "$0")/x-session.sh"
# A sanitizer build's exit checks the whole heap first: it gets more time.
limit_ms=1000
[ -n "${ASAN_OPTIONS:-}" ] && limit_ms=5000

x_session_start "$host" "$plugin" "$demo_db"

start_host() { # database
    rm -f "$work/out" "$work/err"
    "$work/vek-host" --database "$1" --token 7 --open >"$work/out" 2>"$work/err" &
    hostpid=$!
    await grep -q "SetLibOpen 7" "$work/out" || fail "the screen did not open"
}

# The host's main window, once the opening is over.
find_main() {
    local window
    await windows '^vek-host$' >/dev/null || fail "no host window"
    for window in $(windows '^vek-host$'); do
        eval "$(xdotool getwindowgeometry --shell "$window")"
        [ "$WIDTH" -ge 600 ] && main=$window && return 0
    done
    fail "no main window"
}

# Sends the signal and checks that the host ends as a window close ends it, within the limit.
signal_and_check() { # signal, what
    local started ended code
    started=$(date +%s%N)
    kill "-$1" "$hostpid"
    for _ in $(seq 400); do [ -d "/proc/$hostpid" ] || break; sleep 0.01; done
    ended=$(date +%s%N)
    [ -d "/proc/$hostpid" ] && fail "$2: vek-host did not end"
    wait "$hostpid"
    code=$?
    hostpid=""
    [ "$code" -eq 0 ] || fail "$2: exit status $code"
    [ "$(cat "$work/out")" = $'SetLibOpen 7\nResetLibOpen 7' ] || fail "$2: unexpected notifications"
    elapsed=$(( (ended - started) / 1000000 ))
    [ "$elapsed" -le "$limit_ms" ] || fail "$2: took $elapsed ms to end"
    echo "ok: SIG$1 during $2: exit 0 in $elapsed ms"
}

# Types an order number into the order field, clicked first, and Enter. On a loaded machine the
# first keys may reach the window before it has the keyboard: then once more.
look_up() { # order, what the look-up must bring up (a test command)
    local attempt
    screen=$(screen_window "$main")
    [ -n "$screen" ] || fail "no screen window of 800 x 544"
    left=$panel_left
    for attempt in 1 2 3; do
        xdotool windowfocus --sync "$main"
        sleep 1
        xdotool mousemove --window "$screen" $(( left + 57 + 36 )) $(( 35 + 8 + 11 )) click 1
        sleep 0.3
        xdotool key ctrl+a BackSpace
        xdotool type --delay 40 "$1"
        xdotool key Return
        for _ in $(seq 50); do "${@:2}" && return 0; sleep 0.1; done
    done
    return 1
}

# 1011 is no order: the box "Pedido não encontrado." comes up over the screen.
start_host "$work/demo.fdb"
find_main
look_up 1011 boxes_up || fail "no box for 1011"
sleep 0.3
signal_and_check INT "the order-not-found box"

# A database file that does not exist: the opening's own box, its record on standard error.
start_host "$work/missing.fdb"
await boxes_up || fail "no box for the failed opening"
sleep 0.3
signal_and_check TERM "the failed opening's box"
grep -q "EIBError" "$work/err" || fail "the failure was not printed"
grep -q "vek-demo-db $work/missing.fdb" "$work/err" || fail "no advice on making the file"

# The report preview, opened with Imprimir after one order is added.
start_host "$work/demo.fdb"
find_main
look_up 1001 true
sleep 1
xdotool key Return
sleep 0.5
xdotool mousemove --window "$screen" $(( left + 618 + 46 )) $(( 35 + 346 + 16 )) click 1
await windows 'Rela.*Cidade' >/dev/null || fail "no report preview"
sleep 1
signal_and_check INT "the report preview"
