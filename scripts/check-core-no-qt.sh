#!/usr/bin/env bash
# Fails when a file of the core target includes a Qt header. The core is platform/core/, data/
# and screens/behaviour/, and every file elsewhere that the core target compiles (core-files.sh).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
cd "$root"

core_files=$("$here/core-files.sh" "$root")

status=0
while IFS= read -r file; do
    [ -n "$file" ] || continue
    if grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]Q' "$file"; then
        echo "core file includes a Qt header: $file" >&2
        status=1
    fi
done <<< "$core_files"
[ $status -eq 0 ] && echo "core: no Qt headers"
exit $status
