#!/usr/bin/env bash
# Prints the files of the core target, one a line, relative to the root given (default: the
# project's): platform/core/, protocol/, data/ and screens/behaviour/, and every file elsewhere
# that the core target compiles, with the header of each.
set -euo pipefail
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
cd "$root"

# The screens' behaviour belongs to the core as a folder.
find platform/core protocol data screens/behaviour -name '*.h' -o -name '*.cpp' 2>/dev/null || true
# Files of the other folders that the core target lists.
for list in controls/CMakeLists.txt screens/CMakeLists.txt report/CMakeLists.txt plugin/CMakeLists.txt; do
    [ -f "$list" ] || continue
    dir=$(dirname "$list")
    listed=$(awk '/target_sources\(vek_core/{on=1;next} on&&/\)/{on=0} on{print $1}' "$list")
    for f in $listed; do
        echo "$dir/$f"
        header="$dir/${f%.cpp}.h"
        [ -f "$header" ] && echo "$header"
    done
done
