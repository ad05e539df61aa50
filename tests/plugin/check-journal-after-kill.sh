#!/usr/bin/env bash
# vek-host killed with SIGKILL in the middle of a run of adds, then started again: the delivery
# list comes back whole. vek-host runs as its own process on a real X server (Xvfb) and is
# driven with real X key events (xdotool): order numbers, Enter to look each up, the arrows to a
# payment type, Enter to add. Each seed gives one fixed chain of rounds; in each round the host
# opens (answering "Sim" when it offers the list back, then adding one order to show that the
# list it holds is the one offered), a burst of adds is typed, and the host is killed at a
# moment the seed picks. The journal left behind must hold the list before the burst followed by
# a leading part of the burst, in order, each record whole, and at least every record it was
# seen to hold while the burst ran. A last start offers the list back
# once more, and Ctrl+C's signal then closes the screen, which removes the journal.
set -uo pipefail
host=$1 plugin=$2 demo_db=$3 dump=$4
shift 4
seeds=("${@:-16}")
rounds=${VEK_JOURNAL_ROUNDS:-3}
work=$(mktemp -d)
xvfb=""
hostpid=""
typist=""
cleanup() {
    [ -n "$typist" ] && kill -KILL "$typist" 2>/dev/null
    [ -n "$hostpid" ] && kill -KILL "$hostpid" 2>/dev/null
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "FAILED (seed $seed, round $round): $*" >&2
    echo "windows:" >&2
    for window in $(xdotool search --name . 2>/dev/null); do
        echo "  $window $(xdotool getwindowname "$window" 2>/dev/null)" >&2
    done
    echo "host output:" >&2
    cat "$work/out" "$work/err" >&2 2>/dev/null
    [ -e "$work/VEKError.log" ] && iconv -f WINDOWS-1252 -t UTF-8 "$work/VEKError.log" >&2
    exit 1
}
# Waits up to a minute for a command to succeed: a loaded machine starts the host slowly.
await() { for _ in $(seq 600); do "$@" && return 0; sleep 0.1; done; return 1; }
windows() { xdotool search --onlyvisible --name "$1" 2>/dev/null; }
# Conditions for await, looked at anew at each try.
host_windows() { [ "$(windows '^vek-host$' | wc -l)" "$1" "$2" ]; }
journal="$work/VEKEntregas.dat"
list() { "$dump" "$journal" 2>"$work/dump.err"; }
list_is() { [ "$(list; echo x)" = "${1}x" ]; }
# The host's main window: the one at least as wide as the screen (a box is narrower).
main_window() {
    local window
    for window in $(windows '^vek-host$'); do
        eval "$(xdotool getwindowgeometry --shell "$window")"
        [ "$WIDTH" -ge 800 ] && { echo "$window"; return 0; }
    done
    return 1
}
tipos=(DN CH DP PR)

# The host and the module in a folder of their own: the journal goes beside the executable.
cp "$host" "$plugin" "$work/" || { echo "cannot copy the host" >&2; exit 1; }
# The demo database is a tool here, not code under test: no leak check at its exit.
ASAN_OPTIONS=detect_leaks=0 "$demo_db" "$work/demo.fdb" >/dev/null ||
    { echo "no demo database" >&2; exit 1; }
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.err" &
xvfb=$!
await test -s "$work/display" || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(head -1 "$work/display")"
unset QT_QPA_PLATFORM WAYLAND_DISPLAY
export VEK_INI="$work/none.ini"

# Starts the host; when the journal holds a list, answers the question with Enter ("Sim", the
# default button). Leaves the main window focused.
start_host() {
    : >"$work/out"
    "$work/vek-host" --database "$work/demo.fdb" --token 3 --open >"$work/out" 2>"$work/err" &
    hostpid=$!
    await grep -q "SetLibOpen 3" "$work/out" || fail "the screen did not open"
    await main_window >/dev/null || fail "no host window"
    main=$(main_window)
    if [ -n "$expected" ]; then
        await host_windows -ge 2 || fail "no question for the list"
        box=$(windows '^vek-host$' | grep -v "^$main\$" | head -1)
        xdotool windowfocus --sync "$box"
        sleep 0.3
        xdotool key Return
        await host_windows -eq 1 || fail "the question stayed"
    fi
    xdotool windowfocus --sync "$main"
    sleep 0.5
}

# The keys of one add: the order number, Enter (look-up), the arrows to the type, Enter.
add_keys() {
    local order=$1 tipo=$2 keys=()
    for ((i = 0; i < ${#order}; ++i)); do keys+=("${order:i:1}"); done
    keys+=(Return)
    for ((i = 0; i < tipo; ++i)); do keys+=(Right); done
    keys+=(Return)
    printf '%s\n' "${keys[@]}"
}

for seed in "${seeds[@]}"; do
    RANDOM=$seed
    rm -f "$journal" "$journal".*
    expected=""
    for ((round = 1; round <= rounds; ++round)); do
        start_host
        # The list offered back is the one the screen holds: one more order lands after it.
        xdotool key --delay 20 $(add_keys 1001 0)
        want="${expected}1001 DN"$'\n'
        await list_is "$want" || fail "list after the restart: $(list)"
        expected=$want

        # A burst of adds at a barcode reader's speed, killed at the seed's moment.
        burst="" keys=()
        for ((n = 0; n < 20; ++n)); do
            order=$((1001 + RANDOM % 10)) tipo=$((RANDOM % 4))
            burst+="$order ${tipos[tipo]}"$'\n'
            keys+=($(add_keys "$order" "$tipo"))
        done
        delay=$((100 + RANDOM % 1200))
        xdotool key --delay 8 "${keys[@]}" 2>/dev/null &
        typist=$!
        # Meanwhile the journal is read as the user's disk holds it: a list once seen there
        # must never be lost by a later write, nor by the kill.
        seen=0
        deadline=$(($(date +%s%N) + delay * 1000000))
        while [ "$(date +%s%N)" -lt "$deadline" ]; do
            count=$(list | wc -l)
            [ "$count" -gt "$seen" ] && seen=$count
        done
        kill -KILL "$hostpid"
        wait "$hostpid" 2>/dev/null
        hostpid=""
        kill -KILL "$typist" 2>/dev/null
        wait "$typist" 2>/dev/null
        typist=""

        after=$(list) || fail "journal unreadable after the kill: $(cat "$work/dump.err")"
        after+=$'\n'
        [ "${after:0:${#expected}}" = "$expected" ] || fail "the list before the burst changed: $after"
        added=${after:${#expected}}
        [ "${burst:0:${#added}}" = "$added" ] || fail "not a leading part of the burst: $added"
        [ "$(($(wc -l <<<"$after") - 1))" -ge "$seen" ] || fail "a list of $seen records was lost: $after"
        echo "seed $seed round $round: killed after ${delay} ms, $(($(wc -l <<<"$after") - 1)) records ($seen seen before the kill), $(grep -c . <<<"$added") of the burst"
        expected=$after
    done
done

# The last list comes back once more; a clean close then removes the journal.
start_host
xdotool key --delay 20 $(add_keys 1002 1)
want="${expected}1002 CH"$'\n'
await list_is "$want" || fail "list after the last restart: $(list)"
kill -INT "$hostpid"
await test ! -d "/proc/$hostpid" || fail "vek-host did not end"
wait "$hostpid"
hostpid=""
[ ! -e "$journal" ] || fail "the journal outlived the clean close"
[ ! -e "$work/VEKError.log" ] || fail "failures logged: $(cat "$work/VEKError.log")"
echo "ok"
