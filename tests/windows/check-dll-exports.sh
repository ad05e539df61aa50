#!/usr/bin/env bash
# Checks that Sarvel.dll is a 32-bit Windows DLL for i386 and exports exactly the host's six entry
# points by their plain names: no stdcall decoration (@N), no leading underscore, nothing else.
#   check-dll-exports.sh OBJDUMP DLL
set -euo pipefail
objdump="$1"
dll="$2"
headers=$("$objdump" -f "$dll")
grep -q "file format pei-i386" <<<"$headers" || { echo "$dll: not PE32 for i386" >&2; exit 1; }
flags=$("$objdump" -p "$dll" | sed -n 's/^Characteristics 0x\([0-9a-f]*\)$/\1/p')
(( 0x$flags & 0x2000 )) || { echo "$dll: not a DLL (characteristics 0x$flags)" >&2; exit 1; }
# The names of the export table, one a line, sorted.
exports=$("$objdump" -p "$dll" | sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/p' |
    sed -n 's/^[[:space:]]*\[ *[0-9]*\] \(.*\)$/\1/p' | sort)
expected=$(printf '%s\n' CallProc Category CategoryIcon Description NewPosition SelectIcon)
if [ "$exports" != "$expected" ]; then
    echo "$dll exports:" >&2
    echo "$exports" >&2
    echo "expected:" >&2
    echo "$expected" >&2
    exit 1
fi
echo "$dll: PE32 i386 DLL exporting $(tr '\n' ' ' <<<"$exports")"
