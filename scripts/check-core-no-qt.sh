#!/usr/bin/env bash
# Fails when a file of the core target includes a Qt header. The core is platform/core/ and
# data/, and every file elsewhere that the core target compiles.
set -euo pipefail
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
cd "$root"

core_files=$(find platform/core data -name '*.h' -o -name '*.cpp' 2>/dev/null || true)
# Files of the other folders that the core target lists.
for list in controls/CMakeLists.txt screens/CMakeLists.txt report/CMakeLists.txt plugin/CMakeLists.txt; do
    [ -f "$list" ] || continue
    dir=$(dirname "$list")
    listed=$(awk '/target_sources\(vek_core/{on=1;next} on&&/\)/{on=0} on{print $1}' "$list")
    for f in $listed; do
        core_files+=$'\n'"$dir/$f"
        header="$dir/${f%.cpp}.h"
        [ -f "$header" ] && core_files+=$'\n'"$header"
    done
done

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
