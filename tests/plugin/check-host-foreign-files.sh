#!/usr/bin/env bash
# vek-host with a named pipe where its files are: the delivery list's journal, its temporary
# file, the settings file. None of them is waited on: the screen opens, the pipe is set aside
# and logged (journal, temporary) or read as no settings, and the host ends on SIGTERM (or, in
# the scripted session, by itself) with status 0. Every wait is bounded.
set -uo pipefail
host=$1 plugin=$2 database=$3
work=$(mktemp -d)
pid=""
cleanup() {
    [ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
status=0
fail() { echo "FAILED ($case): $*" >&2; status=1; }

# The host and the module in a folder of their own: the journal and the log go beside it.
cp "$host" "$plugin" "$work/" || { echo "cannot copy the host" >&2; exit 1; }
export XDG_STATE_HOME="$work/state" QT_QPA_PLATFORM=offscreen
none="$work/none.ini"

# Waits up to 20 seconds for the host to end; false (and kills it) when it does not.
ended() {
    for _ in $(seq 200); do kill -0 "$pid" 2>/dev/null || return 0; sleep 0.1; done
    kill -KILL "$pid"
    return 1
}

# Waits for the host's end; its exit status must be 0.
reap() {
    wait "$pid"
    code=$?
    pid=""
    [ "$code" -eq 0 ] || fail "exit status $code: $(cat "$work/err")"
}

# Sends SIGTERM; the host must end within 20 seconds, with status 0.
stop_host() {
    kill -TERM "$pid"
    ended || fail "vek-host still running 20 s after SIGTERM"
    reap
}

# Opens the screen with the settings file $1, waits for it, sends SIGTERM.
open_then_term() {
    : >"$work/out"
    VEK_INI=$1 "$work/vek-host" --database "$database" --token 3 --open >"$work/out" 2>"$work/err" &
    pid=$!
    for _ in $(seq 200); do grep -q "SetLibOpen 3" "$work/out" && break; sleep 0.1; done
    grep -q "SetLibOpen 3" "$work/out" || fail "the screen did not open"
    sleep 0.5
    stop_host
    [ "$(cat "$work/out")" = $'SetLibOpen 3\nResetLibOpen 3' ] || fail "notifications: $(cat "$work/out")"
}

logged() { iconv -f WINDOWS-1252 -t UTF-8 "$work/VEKError.log" 2>/dev/null | grep -q "$1"; }

case="journal"
rm -f "$work"/VEKEntregas.dat* "$work/VEKError.log"
mkfifo "$work/VEKEntregas.dat"
open_then_term "$none"
[ -p "$work/VEKEntregas.dat.bad" ] || fail "the pipe was not set aside"
[ ! -e "$work/VEKEntregas.dat" ] || fail "something is left under the journal's name"
logged "VEKEntregas.dat was a named pipe, not a regular file; set aside as" || fail "not logged"

case="settings"
rm -f "$work"/VEKEntregas.dat* "$work/VEKError.log"
mkfifo "$work/settings.ini"
open_then_term "$work/settings.ini"
[ ! -e "$work/VEKError.log" ] || fail "failures logged: $(cat "$work/VEKError.log")"

# The temporary file is written at the first add: the scripted session adds five orders, here
# with its journal beside the host.
case="temporary"
rm -f "$work"/VEKEntregas.dat* "$work/VEKError.log"
mkfifo "$work/VEKEntregas.dat.tmp"
VEK_INI=$none VEK_JOURNAL_DIR=$work "$work/vek-host" --database "$database" --demo "$work/demo" \
    >"$work/out" 2>"$work/err" &
pid=$!
for _ in $(seq 600); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$pid" 2>/dev/null; then
    fail "the scripted session still running after 60 s"
    stop_host
else
    reap
fi
[ -p "$work/VEKEntregas.dat.tmp.bad" ] || fail "the pipe was not set aside"
logged "VEKEntregas.dat.tmp was a named pipe, not a regular file; set aside as" || fail "not logged"
[ "$(grep -c "Tipo de Erro" <(iconv -f WINDOWS-1252 -t UTF-8 "$work/VEKError.log"))" -eq 1 ] ||
    fail "more than the one failure logged: $(iconv -f WINDOWS-1252 -t UTF-8 "$work/VEKError.log")"

[ "$status" -eq 0 ] && echo "ok"
exit $status
