#!/usr/bin/env bash
# The ctest fixture of the Firebird server on loopback.
#   firebird-server.sh start ACCOUNT_TOOL   uses the server on 127.0.0.1:PORT or starts one
#   firebird-server.sh stop                 stops the server when this fixture started it
# Runs of several build trees share one server: a count of users in the state folder decides
# who stops it. A server started here runs /usr/sbin/firebird under the firebird account with
# a configuration of its own, in the folder "<state>-server": bound to 127.0.0.1 by address
# (no host name is resolved, so a system without /etc/hosts works too), on VEK_TEST_FB_PORT
# (3050 unless set), with a copy of the system's security database, so that the machine's
# accounts stay as they are. Its test account (VEK_TEST_FB_USER) gets a fresh random password,
# kept in the state folder's "password" file (mode 0600) that the tests read through
# VEK_TEST_FB_PASSWORD_FILE. A second account (VEK_TEST_FB_ACCENTED_USER) gets a password with
# an accented letter, "é" in Windows-1252, in the file "password-accented".
set -euo pipefail

action=${1:-}
state=${VEK_TEST_FB_STATE:-/tmp/vek-firebird-fixture}
user=${VEK_TEST_FB_USER:-VEKTEST}
accented_user=${VEK_TEST_FB_ACCENTED_USER:-VEKTEST_ACENTO}
port=${VEK_TEST_FB_PORT:-3050}
server_dir="$state-server"
system_conf=${VEK_TEST_FB_SYSTEM_CONF:-/etc/firebird/3.0}
system_security=${VEK_TEST_FB_SYSTEM_SECURITY:-/var/lib/firebird/3.0/system/security3.fdb}
mkdir -p "$state"
chmod 0700 "$state"
exec 9>"$state/lock"
flock 9

listening() { (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; }
ours_running() { [ -f "$state/pid" ] && kill -0 "$(cat "$state/pid")" 2>/dev/null; }
users() { cat "$state/users" 2>/dev/null || echo 0; }

# The server's own root folder: its configuration files, the message file and the copy of the
# security database. The client library and the engine read the configuration of the folder
# that FIREBIRD names.
make_server_dir() {
    # The installed root: the message file, the character sets' module (which the
    # configuration finds under the root), the libraries.
    local installed="" candidate
    for candidate in /usr/lib/*/firebird/3.0 /usr/lib/firebird/3.0; do
        [ -f "$candidate/firebird.msg" ] && installed=$candidate && break
    done
    rm -rf "$server_dir"
    mkdir -p "$server_dir"
    grep -v -E '^[[:space:]]*(RemoteBindAddress|RemoteServicePort|SecurityDatabase)[[:space:]]*=' \
        "$system_conf/firebird.conf" > "$server_dir/firebird.conf"
    printf '\n# The test server: loopback by address, on the port of the tests, with its own\n' \
        >> "$server_dir/firebird.conf"
    printf '# accounts.\nRemoteBindAddress = 127.0.0.1\nRemoteServicePort = %s\n' "$port" \
        >> "$server_dir/firebird.conf"
    printf 'SecurityDatabase = %s\n' "$server_dir/security3.fdb" >> "$server_dir/firebird.conf"
    sed "s|\$(dir_secDb)/security3.fdb|$server_dir/security3.fdb|" \
        "$system_conf/databases.conf" > "$server_dir/databases.conf"
    for file in plugins.conf fbintl.conf fbtrace.conf; do
        [ -f "$system_conf/$file" ] && cp "$system_conf/$file" "$server_dir/"
    done
    # Everything else of the installed root stands in the server's root as it is; the
    # character sets' module is copied, since the engine does not take it through a link.
    if [ -n "$installed" ]; then
        cp -RL "$installed/intl" "$server_dir/intl"
        for candidate in "$installed"/*; do
            [ -e "$server_dir/${candidate##*/}" ] || ln -s "$candidate" "$server_dir/"
        done
    fi
    cp "$system_security" "$server_dir/security3.fdb"
    chown -h -R firebird:firebird "$server_dir"
    chmod 0700 "$server_dir"
    chmod 0660 "$server_dir/security3.fdb"
}

case "$action" in
start)
    tool=${2:?usage: firebird-server.sh start ACCOUNT_TOOL}
    count=$(users)
    if listening; then
        if ! ours_running && [ -z "${VEK_TEST_FB_PASSWORD:-}" ]; then
            echo "a Firebird server not started by the tests listens on 127.0.0.1:$port:" \
                 "set VEK_TEST_FB_PASSWORD to the password of its account $user" >&2
            exit 1
        fi
    else
        rm -f "$state/pid"
        count=0
        make_server_dir
        umask 077
        head -c 32 /dev/urandom | base64 | tr -dc 'A-Za-z0-9' | head -c 20 > "$state/password"
        { printf 'Senh\351-'; head -c 32 /dev/urandom | base64 | tr -dc 'A-Za-z0-9' | head -c 12; } \
            > "$state/password-accented"
        FIREBIRD="$server_dir" "$tool" "$user" "$state/password" "$state" "$accented_user" \
            "$state/password-accented"
        FIREBIRD="$server_dir" setsid setpriv --reuid=firebird --regid=firebird --init-groups \
            /usr/sbin/firebird </dev/null >>"$state/server.log" 2>&1 &
        echo $! > "$state/pid"
        for _ in $(seq 150); do
            listening && break
            sleep 0.1
        done
        if ! listening; then
            echo "the Firebird server did not start; see $state/server.log" >&2
            tail -n 5 "$state/server.log" >&2 || true
            exit 1
        fi
    fi
    echo $((count + 1)) > "$state/users"
    echo "Firebird server on 127.0.0.1:$port with the test account $user"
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
