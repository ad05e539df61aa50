#!/usr/bin/env bash
# Runs ./test.sh as an unprivileged user on a machine set up as a person's own: Debian's
# Firebird server already running as the firebird account on 127.0.0.1:3050 and holding the
# engine's lock folder /tmp/firebird, as its service does after installation. Run as root (CI):
# it makes the account vek-ci when missing, starts the system's server where nothing listens on
# 3050, clones this checkout into the account's home and runs the suite there.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "$(id -u)" -ne 0 ]; then
    echo "test-as-user: already an unprivileged user; ./test.sh is that run" >&2
    exit 0
fi
account=vek-ci
id "$account" >/dev/null 2>&1 || useradd --create-home --shell /bin/bash "$account"
home=$(getent passwd "$account" | cut -d: -f6)

./scripts/firebird-service.sh start
trap './scripts/firebird-service.sh stop' EXIT
owner=$(stat -c %U /tmp/firebird 2>/dev/null || echo none)
[ "$owner" = firebird ] || { echo "test-as-user: /tmp/firebird belongs to $owner" >&2; exit 1; }

rm -rf "$home/vek"
git clone --quiet "$PWD" "$home/vek"
chown -R "$account:" "$home/vek"
echo "test-as-user: ./test.sh as $account in $home/vek, with the system's Firebird server on 3050"
runuser -l "$account" -c 'cd ~/vek && ./test.sh'
