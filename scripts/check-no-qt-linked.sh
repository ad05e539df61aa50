#!/usr/bin/env bash
# Fails when one of the programs given loads a Qt library, as the dynamic linker resolves it
# (ldd), or cannot be resolved at all.
set -euo pipefail
[ $# -gt 0 ] || { echo "usage: $0 PROGRAM..." >&2; exit 2; }
status=0
for program in "$@"; do
    if ! libraries=$(ldd "$program"); then
        echo "$program: ldd failed" >&2
        status=1
        continue
    fi
    if grep -iE 'libQt[0-9]' <<< "$libraries" >&2; then
        echo "$program: links Qt" >&2
        status=1
    else
        echo "$program: no Qt library"
    fi
done
exit $status
