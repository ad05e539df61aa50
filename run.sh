#!/usr/bin/env bash
# Builds the module, creates the demo database when missing and opens the deliveries screen
# in the demo host. --web goes through the reference web server.
set -euo pipefail
cd "$(dirname "$0")"

web=0
for argument in "$@"; do
    case "$argument" in
        --web) web=1 ;;
        *) echo "usage: ./run.sh [--web]" >&2; exit 2 ;;
    esac
done

# The module's users work with Brazilian regional settings (1.234,56 and 25/12/2026): without a
# locale of the user's own (nothing set, or only C or POSIX) the screen runs with those. Qt reads
# them from these variables whether or not the system has the locale installed.
has_own_locale=0
for variable in LC_ALL LC_NUMERIC LC_TIME LC_MESSAGES LANG; do
    case "${!variable:-}" in
        "" | C | POSIX | C.UTF-8 | C.utf8) ;;
        *) has_own_locale=1 ;;
    esac
done
if [ $has_own_locale -eq 0 ]; then
    unset LC_ALL LC_NUMERIC LC_TIME LC_MESSAGES
    export LANG=pt_BR.UTF-8
fi

./scripts/install-deps.sh
cmake --preset dev >/dev/null
cmake --build --preset dev -j "$(nproc)"

database="$PWD/build/demo/vek-demo.fdb"
if [ ! -f "$database" ]; then
    mkdir -p build/demo
    ./build/bin/vek-demo-db "$database"
fi
echo "demo database: $database"

if [ $web -eq 1 ]; then
    # The reference web server on a free loopback port, and a settings file of our own that
    # turns the web-server mode on; both go when this script ends.
    # It serves the demo database alone, to SYSDBA with the password of VEK_PASSWORD, or a
    # generated one handed to the host the same way; the users file and the configuration are
    # written anew each time, readable by this user only.
    mkdir -p build/demo
    password_file="$PWD/build/demo/vek-webserver.password"
    if [ -z "${VEK_PASSWORD:-}" ]; then
        VEK_PASSWORD=$(head -c 18 /dev/urandom | base64 | tr '+/' '-_')
        (umask 077 && printf '%s\n' "$VEK_PASSWORD" > "$password_file")
        password_note="generated, in $password_file (this user's alone)"
    else
        rm -f "$password_file"
        password_note="yours, from VEK_PASSWORD"
    fi
    export VEK_PASSWORD
    users="$PWD/build/demo/vek-webserver.users"
    config="$PWD/build/demo/vek-webserver.ini"
    (
        umask 077
        ./build/bin/vek-webserver --hash-password SYSDBA <<< "$VEK_PASSWORD" > "$users"
        printf '[server]\nport = 0\nbind = 127.0.0.1\nusers = %s\n\n[databases]\n%s = %s\n' \
            "$users" "$database" "$database" > "$config"
    )
    fifo=$(mktemp -u build/demo/webserver.XXXXXX)
    mkfifo "$fifo"
    ./build/bin/vek-webserver --config "$config" > "$fifo" &
    server=$!
    trap 'kill $server 2>/dev/null; rm -f "$fifo"' EXIT
    read -r _ _ address < "$fifo"
    printf '[General]\r\nWebServerActive=1\r\nURLBase=http://%s\r\n' "$address" > build/demo/VEK-web.ini
    export VEK_INI="$PWD/build/demo/VEK-web.ini"
    echo "web server: http://$address (settings file $VEK_INI)"
    echo "web server user: SYSDBA, password $password_note"
fi

# Without a display the host runs its scripted session offscreen (it picks that by itself) and
# prints where the screenshot and the report's PDF are; with one it opens the screen.
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    ./build/bin/vek-host --database "$database" --demo build/demo/out
else
    echo "vek-host: close its window or press Ctrl+C here to quit"
    ./build/bin/vek-host --database "$database" --open
fi
