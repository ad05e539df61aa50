#!/usr/bin/env bash
# The Firebird server fixture on a system without /etc/hosts (a bare chroot or a minimal
# container), where the name localhost does not resolve: in a mount namespace of its own whose
# /etc/hosts is empty, a fixture server of its own (own state folder, own port) starts, and the
# server connection tests pass against it by address.
#   check-fixture-without-hosts.sh FIXTURE_SCRIPT ACCOUNT_TOOL CONNECTION_TESTS
set -euo pipefail
fixture=$1 tool=$2 connection_tests=$3
# Exit status 77 is a skip.
if [ "$(id -u)" != 0 ]; then
    echo "skipped: this check needs root, to hide /etc/hosts in a mount namespace" >&2
    exit 77
fi
# A chroot, for one, cannot make a private mount namespace.
if ! unshare --mount --propagation private true 2>/dev/null; then
    echo "skipped: this system cannot make a private mount namespace (unshare --mount)" >&2
    exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
: > "$work/hosts"

# A loopback port that nothing listens on.
port=
for _ in $(seq 50); do
    candidate=$((20000 + RANDOM % 10000))
    if ! (exec 3<>"/dev/tcp/127.0.0.1/$candidate") 2>/dev/null; then
        port=$candidate
        break
    fi
done
[ -n "$port" ] || { echo "no free loopback port" >&2; exit 1; }

export WORK="$work" PORT="$port" FIXTURE="$fixture" TOOL="$tool" TESTS="$connection_tests"
unshare --mount --propagation private bash -euo pipefail -c '
    [ -e /etc/hosts ] && mount --bind "$WORK/hosts" /etc/hosts
    if getent hosts localhost >/dev/null; then
        echo "localhost still resolves: the check would prove nothing" >&2
        exit 1
    fi
    export VEK_TEST_FB_STATE="$WORK/state" VEK_TEST_FB_PORT="$PORT" VEK_TEST_FB_USER=VEKTEST
    export VEK_TEST_FB_PASSWORD_FILE="$WORK/state/password"
    export VEK_TEST_FB_ACCENTED_USER=VEKTEST_ACENTO
    export VEK_TEST_FB_ACCENTED_PASSWORD_FILE="$WORK/state/password-accented"
    unset VEK_TEST_FB_PASSWORD
    ASAN_OPTIONS=detect_leaks=0 "$FIXTURE" start "$TOOL"
    trap "\"\$FIXTURE\" stop" EXIT
    "$TESTS" --gtest_filter="ServerConnection.*"
'
