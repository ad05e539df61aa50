#!/usr/bin/env bash
# The ctest fixture of the Firebird server on loopback.
#   firebird-server.sh start ACCOUNT_TOOL   uses the server of this state folder or starts one
#   firebird-server.sh stop                 stops the server when this fixture started it
# The state folder (VEK_TEST_FB_STATE) belongs to one build tree; the programs that use the
# server within it keep a count of users there that decides who stops it.
#
# A server started here runs /usr/sbin/firebird as the user running the tests (no other account
# is needed, nor root) with a root folder of its own, "<state>/server": bound to 127.0.0.1 by
# address (no host name is resolved, so a system without /etc/hosts works too), on a free
# loopback port of its own choosing, written to "<state>/port" (VEK_TEST_FB_PORT fixes it
# instead), and with a security database that this fixture makes itself. A Firebird service of
# the machine (Debian's on 127.0.0.1:3050) is left alone. The server uses the lock folder of the
# module's embedded engine (FIREBIRD_LOCK, else /tmp/vek-firebird-UID/lock), so that the
# engine and the server see each other's hold on a file.
#
# Its test account (VEK_TEST_FB_USER) gets a fresh random password, kept in the state folder's
# "password" file (mode 0600) that the tests read through VEK_TEST_FB_PASSWORD_FILE. A second
# account (VEK_TEST_FB_ACCENTED_USER) gets a password with an accented letter, "é" in
# Windows-1252, in the file "password-accented".
set -euo pipefail

action=${1:-}
state=${VEK_TEST_FB_STATE:?names the state folder of the fixture}
user=${VEK_TEST_FB_USER:-VEKTEST}
accented_user=${VEK_TEST_FB_ACCENTED_USER:-VEKTEST_ACENTO}
server_dir="$state/server"
system_conf=${VEK_TEST_FB_SYSTEM_CONF:-/etc/firebird/3.0}
lock_dir=${FIREBIRD_LOCK:-/tmp/vek-firebird-$(id -u)/lock}
mkdir -p "$state"
chmod 0700 "$state"
exec 9>"$state/lock"
flock 9

listening() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }
ours_running() { [ -f "$state/pid" ] && kill -0 "$(cat "$state/pid")" 2>/dev/null; }
users() { cat "$state/users" 2>/dev/null || echo 0; }

# A loopback port that nothing listens on, away from the usual ones.
free_port() {
    local candidate
    for _ in $(seq 100); do
        candidate=$((20000 + RANDOM % 30000))
        if ! listening "$candidate"; then
            echo "$candidate"
            return 0
        fi
    done
    echo "no free loopback port found" >&2
    return 1
}

# The lock folder of this user, as the module's engine makes it: mode 0700, ours alone.
own_lock_dir() {
    local parent=${lock_dir%/*}
    mkdir -p -m 0700 "$parent" "$lock_dir"
    if [ -L "$parent" ] || [ "$(stat -c %u "$parent")" != "$(id -u)" ]; then
        echo "the engine's folder $parent is not this user's own" >&2
        return 1
    fi
}

# The server's own root folder: its configuration files, the message file and the security
# database. The client library and the engine read the configuration of the folder that
# FIREBIRD names.
make_server_dir() {
    local port=$1
    # The installed root: the message file, the character sets' module (which the
    # configuration finds under the root), the libraries.
    local installed="" candidate
    for candidate in /usr/lib/*/firebird/3.0 /usr/lib/firebird/3.0; do
        [ -f "$candidate/firebird.msg" ] && installed=$candidate && break
    done
    rm -rf "$server_dir"
    mkdir -m 0700 "$server_dir"
    grep -v -E '^[[:space:]]*(RemoteBindAddress|RemoteServicePort|SecurityDatabase|ServerMode|Providers)[[:space:]]*=' \
        "$system_conf/firebird.conf" > "$server_dir/firebird.conf"
    printf '\n# The test server: loopback by address, on the port of the tests, with its own\n' \
        >> "$server_dir/firebird.conf"
    printf '# accounts.\nRemoteBindAddress = 127.0.0.1\nRemoteServicePort = %s\n' "$port" \
        >> "$server_dir/firebird.conf"
    printf 'SecurityDatabase = %s\n' "$server_dir/security3.fdb" >> "$server_dir/firebird.conf"
    # As a server for the web server's clients should be: a statement opens no connection to
    # another server (execute statement ... on external 'host/port:...').
    printf 'Providers = Engine12\n' >> "$server_dir/firebird.conf"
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
}

start_server() {
    local port=$1
    make_server_dir "$port"
    umask 077
    head -c 32 /dev/urandom | base64 | tr -dc 'A-Za-z0-9' | head -c 20 > "$state/password"
    { printf 'Senh\351-'; head -c 32 /dev/urandom | base64 | tr -dc 'A-Za-z0-9' | head -c 12; } \
        > "$state/password-accented"
    # The security database is made here, with the two accounts in it, while no server runs.
    FIREBIRD="$server_dir" FIREBIRD_LOCK="$lock_dir" "$tool" \
        --create-security "$server_dir/security3.fdb" "$user" "$state/password" "$state" \
        "$accented_user" "$state/password-accented"
    FIREBIRD="$server_dir" FIREBIRD_LOCK="$lock_dir" setsid /usr/sbin/firebird \
        </dev/null >>"$state/server.log" 2>&1 &
    echo $! > "$state/pid"
    for _ in $(seq 150); do
        listening "$port" && return 0
        ours_running || break
        sleep 0.1
    done
    kill "$(cat "$state/pid")" 2>/dev/null || true
    rm -f "$state/pid"
    return 1
}

case "$action" in
start)
    tool=${2:?usage: firebird-server.sh start ACCOUNT_TOOL}
    count=$(users)
    if ours_running && [ -f "$state/port" ] && listening "$(cat "$state/port")" &&
        { [ -z "${VEK_TEST_FB_PORT:-}" ] || [ "$VEK_TEST_FB_PORT" = "$(cat "$state/port")" ]; }; then
        port=$(cat "$state/port")
    elif [ -n "${VEK_TEST_FB_PORT:-}" ] && listening "$VEK_TEST_FB_PORT"; then
        # A fixed port where a server of somebody else listens: its account must be given.
        port=$VEK_TEST_FB_PORT
        if [ -z "${VEK_TEST_FB_PASSWORD:-}" ]; then
            echo "a Firebird server not started by the tests listens on 127.0.0.1:$port" \
                 "(VEK_TEST_FB_PORT): set VEK_TEST_FB_PASSWORD to the password of its account" \
                 "$user, or unset VEK_TEST_FB_PORT to let the tests start a server of their own" >&2
            exit 1
        fi
        echo "$port" > "$state/port"
    else
        if ours_running; then
            kill "$(cat "$state/pid")" 2>/dev/null || true
        fi
        rm -f "$state/pid"
        count=0
        own_lock_dir
        started=0
        # A port found free may be taken before the server binds it: then another one.
        for _ in 1 2 3 4 5; do
            port=${VEK_TEST_FB_PORT:-$(free_port)}
            if start_server "$port"; then
                started=1
                break
            fi
            [ -n "${VEK_TEST_FB_PORT:-}" ] && break
        done
        if [ $started -eq 0 ]; then
            echo "the Firebird server did not start; see $state/server.log" >&2
            tail -n 5 "$state/server.log" >&2 || true
            exit 1
        fi
        echo "$port" > "$state/port"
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
