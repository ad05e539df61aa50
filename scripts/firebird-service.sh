#!/usr/bin/env bash
# Starts the machine's own Firebird server as Debian's service does (the firebird account, the
# system configuration: 127.0.0.1:3050, the lock folder /tmp/firebird), where systemd is not
# there to start it. Used by CI to check that the tests leave such a service alone.
#   firebird-service.sh start | stop
set -euo pipefail
pidfile=/run/vek-ci-firebird.pid
listening() { (exec 3<>/dev/tcp/127.0.0.1/3050) 2>/dev/null; }
case "${1:-}" in
start)
    if listening; then
        echo "a Firebird server already listens on 127.0.0.1:3050"
        exit 0
    fi
    setsid setpriv --reuid=firebird --regid=firebird --init-groups /usr/sbin/firebird \
        </dev/null >/dev/null 2>&1 &
    echo $! > "$pidfile"
    for _ in $(seq 100); do
        listening && break
        sleep 0.1
    done
    listening || { echo "the system's Firebird server did not start" >&2; exit 1; }
    echo "the system's Firebird server listens on 127.0.0.1:3050 as the firebird account"
    ;;
stop)
    [ -f "$pidfile" ] && kill "$(cat "$pidfile")" 2>/dev/null || true
    rm -f "$pidfile"
    ;;
*)
    echo "usage: firebird-service.sh start | stop" >&2
    exit 2
    ;;
esac
