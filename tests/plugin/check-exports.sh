#!/usr/bin/env bash
# The plug-in exports exactly the nine symbols of its boundary.
set -euo pipefail
expected="CallProc Category CategoryIcon Description NewPosition SelectIcon SysAllocStringLen SysFreeString SysStringLen"
actual=$(nm -D --defined-only "$1" | awk '{print $NF}' | sort | tr '\n' ' ' | sed 's/ $//')
if [ "$actual" != "$expected" ]; then
    echo "exported: $actual" >&2
    echo "expected: $expected" >&2
    exit 1
fi
echo "exports: $actual"
