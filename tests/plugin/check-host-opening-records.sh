#!/usr/bin/env bash
# vek-host's scripted session on a database file that does not exist, with the error log beside
# the host in the way a user's machine may have it. The opening always leaves its record: beside
# the host when that log can be written, else in the state folder's log, and vek-host prints the
# record from whichever log took it, and how to make the missing database.
#   check-host-opening-records.sh CASE HOST PLUGIN
# CASE: writable (the log beside the host), read-only (the host in a folder the user cannot
# write: as root the session runs as the account nobody), link, pipe, folder (that under the
# log's name), full (the host's folder a small tmpfs filled up: run it in a mount namespace of
# its own, tests/support/in-mount-namespace.sh).
set -uo pipefail
case=$1 host=$2 plugin=$3
work=$(mktemp -d)
trap 'chmod -R u+w "$work" 2>/dev/null; umount "$work/bin" 2>/dev/null; rm -rf "$work"' EXIT
fail() { echo "FAILED ($case): $*" >&2; exit 1; }

bin="$work/bin"
state="$work/state"
mkdir -p "$bin"
as_user=()
case "$case" in
    full)
        # Room for the host and the module, then filled to the last byte.
        need=$(( $(du -k "$host" "$plugin" | awk '{ s += $1 } END { print s }') + 256 ))
        mount -t tmpfs -o size="${need}k" vek-full "$bin" || fail "cannot mount a tmpfs"
        # In the namespace the engine's usual lock folder may hold files of accounts it does
        # not map: the engine gets one of its own.
        export FIREBIRD_LOCK="$work/lock"
        ;;
esac
cp "$host" "$plugin" "$bin/" || fail "cannot copy the host"
log="$bin/VEKError.log"
case "$case" in
    writable) ;;
    read-only)
        chmod 0555 "$bin"
        if [ "$(id -u)" -eq 0 ]; then
            # Root writes anywhere: the session runs as a normal account, with a home of its own.
            chmod 0755 "$work"
            mkdir -p "$state" && chown nobody "$state"
            as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups --)
        fi
        ;;
    link)
        : > "$work/elsewhere.log"
        ln -s "$work/elsewhere.log" "$log"
        ;;
    pipe) mkfifo "$log" ;;
    folder) mkdir "$log" ;;
    full)
        dd if=/dev/zero of="$bin/filler" bs=1k 2>/dev/null
        [ "$(df --output=avail "$bin" | tail -n 1)" -eq 0 ] || fail "the tmpfs is not full"
        ;;
    *) fail "unknown case" ;;
esac

missing="$work/missing.fdb"
env -u DISPLAY -u WAYLAND_DISPLAY -u VEK_JOURNAL_DIR -u XDG_RUNTIME_DIR \
    HOME="$state" XDG_STATE_HOME="$state" VEK_INI="$work/none.ini" \
    timeout 60 "${as_user[@]}" "$bin/vek-host" --database "$missing" --demo "$state/demo" \
    >"$work/out" 2>"$work/err"
code=$?
cat "$work/err"
[ "$code" -eq 1 ] || fail "exit status $code, not 1"
grep -q "message: Módulo iniciando com recursos limitados." "$work/err" || fail "no box"

if [ "$case" = writable ]; then
    expected="$log"
else
    expected="$state/vek/VEKError.log"
fi
[ -f "$expected" ] || fail "no record in $expected"
record=$(iconv -f WINDOWS-1252 -t UTF-8 "$expected")
grep -q "Tipo de Erro.*: EIBError" <<<"$record" || fail "no record of the failure: $record"
grep -q "Descrição.*$missing" <<<"$record" || fail "the record does not name the file: $record"
grep -qxF "vek-host: the screen did not open; the module wrote to $expected:" "$work/err" ||
    fail "vek-host did not say where the record went"
grep -q "^Descrição.*$missing" "$work/err" || fail "vek-host did not print the record"
grep -qF "vek-host: the database file $missing does not exist: $bin/vek-demo-db $missing makes one there" \
    "$work/err" || fail "no advice"
case "$case" in
    link) [ ! -s "$work/elsewhere.log" ] || fail "written through the link" ;;
    pipe) [ -p "$log" ] || fail "the pipe went" ;;
    folder) [ -d "$log" ] && [ -z "$(ls -A "$log")" ] || fail "the folder changed" ;;
    full | read-only) [ ! -s "$log" ] || fail "a part of the record beside the host" ;;
esac
echo "$case: the record in $expected, printed with its advice"
