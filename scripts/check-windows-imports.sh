#!/usr/bin/env bash
# Checks that each Windows program or DLL given imports only DLLs that every Windows has: the
# MinGW run-times (libgcc, libstdc++, winpthread) and zlib must be linked in, not needed beside it.
#   check-windows-imports.sh OBJDUMP FILE...
set -euo pipefail
objdump="$1"
shift
status=0
for file in "$@"; do
    imports=$("$objdump" -p "$file" | sed -n 's/^[[:space:]]*DLL Name: //p')
    [ -n "$imports" ] || { echo "$file: no imports read" >&2; status=1; }
    while IFS= read -r dll; do
        case "${dll,,}" in
            kernel32.dll | msvcrt.dll | user32.dll | advapi32.dll | shell32.dll | ole32.dll | \
                oleaut32.dll | ws2_32.dll | winhttp.dll | crypt32.dll | bcrypt.dll | gdi32.dll | \
                comctl32.dll | comdlg32.dll | winspool.drv) ;;
            *) echo "$file needs $dll beside it" >&2; status=1 ;;
        esac
    done <<<"$imports"
done
exit $status
