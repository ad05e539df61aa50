#!/bin/bash
# The servers of the web path's tests, shared by the Linux build and the Windows build under
# wine: the demo database, vek-webserver with each packet encoding, over https with a test
# authority's certificate for this machine and with one for another name, and tinyproxy asking
# for basic authentication, each on a port of loopback that the system picks.
#
#   web-servers.sh start STATE VEK_WEBSERVER VEK_DEMO_DB
#   web-servers.sh stop STATE
#
# start writes STATE/servers (lines KEY=VALUE) for the tests; stop ends what start started.
set -euo pipefail

command=$1
state=$2

stop_servers() {
    if [ -f "$state/pids" ]; then
        while read -r pid; do
            kill "$pid" 2>/dev/null || true
        done < "$state/pids"
        # The servers answer the requests in flight and exit; a stuck one is ended.
        for _ in $(seq 50); do
            alive=0
            while read -r pid; do
                if kill -0 "$pid" 2>/dev/null; then alive=1; fi
            done < "$state/pids"
            [ "$alive" = 0 ] && break
            sleep 0.1
        done
        while read -r pid; do
            kill -9 "$pid" 2>/dev/null || true
        done < "$state/pids"
        rm -f "$state/pids"
    fi
}

if [ "$command" = stop ]; then
    stop_servers
    exit 0
fi

webserver=$3
demodb=$4
stop_servers
rm -rf "$state"
mkdir -p "$state"
chmod 700 "$state"
: > "$state/pids"

free_port() {
    python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

"$demodb" "$state/demo.fdb" > "$state/demo-db.log" 2>&1

# A password made for this run; the tests read it from the servers file.
password=$(head -c 12 /dev/urandom | od -An -tx1 | tr -d ' \n')
printf '%s' "$password" | "$webserver" --hash-password SYSDBA > "$state/users"
chmod 600 "$state/users"

# A test authority, a certificate of this machine's loopback names and one for another name.
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=vek test authority" \
    -keyout "$state/ca.key" -out "$state/ca.pem" > "$state/openssl.log" 2>&1
for name in loopback elsewhere; do
    if [ "$name" = loopback ]; then
        names="IP:127.0.0.1,DNS:localhost"
    else
        names="DNS:elsewhere.invalid"
    fi
    openssl req -newkey rsa:2048 -nodes -subj "/CN=$name" -keyout "$state/$name.key" \
        -out "$state/$name.csr" >> "$state/openssl.log" 2>&1
    printf 'subjectAltName=%s\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n' \
        "$names" > "$state/$name.ext"
    openssl x509 -req -in "$state/$name.csr" -CA "$state/ca.pem" -CAkey "$state/ca.key" \
        -CAcreateserial -days 2 -extfile "$state/$name.ext" -out "$state/$name.pem" \
        >> "$state/openssl.log" 2>&1
done

# Starts vek-webserver with the arguments and prints its port once it listens. Its output
# goes to files: the command substitution that reads the port must not wait on it.
start_webserver() {
    local log=$1
    shift
    "$webserver" --port 0 --bind 127.0.0.1 --database "vek-demo=$state/demo.fdb" \
        --users "$state/users" "$@" > "$state/$log.out" 2> "$state/$log" < /dev/null &
    echo $! >> "$state/pids"
    for _ in $(seq 100); do
        local line
        line=$(grep -h -m1 '^listening on ' "$state/$log.out" "$state/$log" || true)
        if [ -n "$line" ]; then
            echo "${line##*:}"
            return 0
        fi
        sleep 0.1
    done
    echo "vek-webserver did not start: $(cat "$state/$log")" >&2
    return 1
}

xml_port=$(start_webserver xml.log --encoding xml)
binary_port=$(start_webserver binary.log --encoding binary)
tls_port=$(start_webserver tls.log --cert "$state/loopback.pem" --key "$state/loopback.key")
other_port=$(start_webserver other.log --cert "$state/elsewhere.pem" --key "$state/elsewhere.key")

proxy_port=$(free_port)
proxy_password=$(head -c 9 /dev/urandom | od -An -tx1 | tr -d ' \n')
cat > "$state/tinyproxy.conf" <<EOF
Port $proxy_port
Listen 127.0.0.1
Timeout 30
MaxClients 20
Allow 127.0.0.1
LogLevel Info
LogFile "$state/tinyproxy.log"
BasicAuth vek $proxy_password
EOF
tinyproxy -d -c "$state/tinyproxy.conf" > /dev/null 2>&1 < /dev/null &
echo $! >> "$state/pids"
for _ in $(seq 100); do
    if (exec 3<> "/dev/tcp/127.0.0.1/$proxy_port") 2> /dev/null; then break; fi
    sleep 0.1
done

# The https servers by the name localhost: wine's certificate check matches host names only,
# not the addresses a certificate names.
cat > "$state/servers" <<EOF
database=vek-demo
password=$password
xml=http://127.0.0.1:$xml_port
binary=http://127.0.0.1:$binary_port
xml-by-name=http://localhost:$xml_port
tls=https://localhost:$tls_port
tls-other-name=https://localhost:$other_port
authority=$state/ca.pem
proxy-port=$proxy_port
proxy-user=vek
proxy-password=$proxy_password
proxy-log=$state/tinyproxy.log
xml-log=$state/xml.log
tls-log=$state/tls.log
other-log=$state/other.log
EOF
