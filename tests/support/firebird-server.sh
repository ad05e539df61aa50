#!/usr/bin/env bash
# The ctest fixture of the Firebird server on loopback.
#   firebird-server.sh start ACCOUNT_TOOL   uses the server on localhost:3050 or starts one
#   firebird-server.sh stop                 stops the server when this fixture started it
# Runs of several build trees share one server: a count of users in the state folder decides
# who stops it. A server started here runs /usr/sbin/firebird under the firebird account; its
# test account (VEK_TEST_FB_USER) gets a fresh random password, kept in the state folder's
# "password" file (mode 0600) that the tests read through VEK_TEST_FB_PASSWORD_FILE. A second
# account (VEK_TEST_FB_ACCENTED_USER) gets a password with an accented letter, "é" in
# Windows-1252, in the file "password-accented".
set -euo pipefail

action=${1:-}
state=${VEK_TEST_FB_STATE:-/tmp/vek-firebird-fixture}
user=${VEK_TEST_FB_USER:-VEKTEST}
accented_user=${VEK_TEST_FB_ACCENTED_USER:-VEKTEST_ACENTO}
mkdir -p "$state"
chmod 0700 "$state"
exec 9>"$state/lock"
flock 9

# The server binds to whatever "localhost" names first: 127.0.0.1, or ::1 where /etc/hosts lists
# it (as Debian's does); bash tries each address of the name.
listening() { (exec 3<>/dev/tcp/localhost/3050) 2>/dev/null; }
ours_running() { [ -f "$state/pid" ] && kill -0 "$(cat "$state/pid")" 2>/dev/null; }
users() { cat "$state/users" 2>/dev/null || echo 0; }

case "$action" in
start)
    tool=${2:?usage: firebird-server.sh start ACCOUNT_TOOL}
    count=$(users)
    if listening; then
        if ! ours_running && [ -z "${VEK_TEST_FB_PASSWORD:-}" ]; then
            echo "a Firebird server not started by the tests listens on port 3050:" \
                 "set VEK_TEST_FB_PASSWORD to the password of its account $user" >&2
            exit 1
        fi
    else
        rm -f "$state/pid"
        count=0
        umask 077
        head -c 32 /dev/urandom | base64 | tr -dc 'A-Za-z0-9' | head -c 20 > "$state/password"
        { printf 'Senh\351-'; head -c 32 /dev/urandom | base64 | tr -dc 'A-Za-z0-9' | head -c 12; } \
            > "$state/password-accented"
        "$tool" "$user" "$state/password" "$state" "$accented_user" "$state/password-accented"
        setsid setpriv --reuid=firebird --regid=firebird --init-groups /usr/sbin/firebird \
            </dev/null >>"$state/server.log" 2>&1 &
        echo $! > "$state/pid"
        for _ in $(seq 150); do
            listening && break
            sleep 0.1
        done
        if ! listening; then
            echo "the Firebird server did not start; see $state/server.log" >&2
            exit 1
        fi
    fi
    echo $((count + 1)) > "$state/users"
    echo "Firebird server on localhost:3050 with the test account $user"
    ;;
stop)
    count=$(($(users) - 1))
    if [ "$count" -le 0 ]; then
        count=0
        if ours_running; then
            pid=$(cat "$state/pid")
            kill "$pid"
            for _ in $(seq 100); do
                kill -0 "$pid" 2>/dev/null || break
                sleep 0.1
            done
            echo "Firebird server stopped"
        fi
        rm -f "$state/pid"
    fi
    echo "$count" > "$state/users"
    ;;
*)
    echo "usage: firebird-server.sh start ACCOUNT_TOOL | stop" >&2
    exit 2
    ;;
esac
