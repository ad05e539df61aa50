#!/usr/bin/env bash
# vek-host's scripted session in web-server mode where libcurl cannot be loaded (a stand-in of
# its name found first through LD_LIBRARY_PATH): the host starts and the screen opens (nothing
# loads libcurl before the first request); the first look-up fails as any failed look-up does,
# with its box and the error log's record, both naming the library and what to install.
#   check-host-without-http-library.sh HOST PLUGIN STUB
# STUB: "text" for a file that is no library, or a library without libcurl's routines.
set -uo pipefail
host=$1 plugin=$2 stub=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAILED: $*" >&2; exit 1; }

bin="$work/bin"
libs="$work/libs"
mkdir -p "$bin" "$libs" "$work/state"
cp "$host" "$plugin" "$bin/" || fail "cannot copy the host"
if [ "$stub" = text ]; then
    echo "not a library" > "$libs/libcurl.so.4"
    expected="The HTTP library libcurl.so.4 cannot be loaded ("
else
    cp "$stub" "$libs/libcurl.so.4" || fail "cannot copy the stand-in"
    expected="The HTTP library does not have the routines the client calls: libcurl.so.4 lacks curl_global_init"
fi
# Web-server mode; the address is never reached, as the library fails first.
printf '[General]\r\nWebServerActive=1\r\nURLBase=http://127.0.0.1:9\r\n' > "$work/vek.ini"

env -u DISPLAY -u WAYLAND_DISPLAY -u VEK_JOURNAL_DIR -u XDG_RUNTIME_DIR \
    HOME="$work/state" XDG_STATE_HOME="$work/state" VEK_INI="$work/vek.ini" \
    LD_LIBRARY_PATH="$libs" \
    timeout 60 "$bin/vek-host" --database "$work/any.fdb" --demo "$work/state/demo" \
    >"$work/out" 2>"$work/err"
code=$?
cat "$work/err"
[ "$code" -eq 1 ] || fail "exit status $code, not 1"
grep -q "^SetLibOpen 1$" "$work/out" || fail "the screen did not open"
grep -qF "message: $expected" "$work/err" || fail "no box naming the library"
grep -qF "install libcurl (the Debian package libcurl4)  Para mais informações fale com o Administrador do Sistema" \
    "$work/err" || fail "the box does not say what to install"
[ -f "$bin/VEKError.log" ] || fail "no record in $bin/VEKError.log"
record=$(iconv -f WINDOWS-1252 -t UTF-8 "$bin/VEKError.log")
grep -q "Tipo de Erro.*: EHttpError" <<<"$record" || fail "no record of the failure: $record"
grep -qF "$expected" <<<"$record" || fail "the record does not name the library: $record"
grep -qF "install libcurl (the Debian package libcurl4)" <<<"$record" ||
    fail "the record does not say what to install: $record"
echo "ok"
