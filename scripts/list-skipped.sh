#!/usr/bin/env bash
# Lists the tests of the last ctest run in BUILD_DIR that skipped, each with its reason: the
# line a check script printed after "skipped:", or GoogleTest's message after "Skipped".
#   list-skipped.sh BUILD_DIR
set -euo pipefail
log="$1/Testing/Temporary/LastTest.log"
[ -f "$log" ] || exit 0
awk '
    /^[0-9]+\/[0-9]+ Test: / { name = $0; sub(/^[0-9]+\/[0-9]+ Test: /, "", name); next }
    /^skipped: / { reason = $0; sub(/^skipped: /, "", reason); print "  skipped " name ": " reason; next }
    / Skipped$/ { getline reason; print "  skipped " name ": " reason }
' "$log"
