#!/usr/bin/env bash
# Runs a command in a user and mount namespace of its own (unshare), where it may mount tmpfs
# folders that go with it. Exit status 77, a skip, where the system allows no such namespace
# (a chroot, or user namespaces turned off).
#   in-mount-namespace.sh COMMAND [ARGUMENT ...]
set -euo pipefail
if ! unshare --user --map-root-user --mount true 2>/dev/null; then
    echo "skipped: this system cannot make a user and mount namespace (unshare --user --mount)" >&2
    exit 77
fi
exec unshare --user --map-root-user --mount "$@"
