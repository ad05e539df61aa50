#!/usr/bin/env bash
# Installs what the project needs, builds it and runs every test.
#   ./test.sh             the development build in build/
#   ./test.sh --sanitize  a second build in build-asan/ under AddressSanitizer and UBSan
set -euo pipefail
cd "$(dirname "$0")"

preset=dev build_dir=build
case "${1:-}" in
    "") ;;
    --sanitize) preset=dev-asan build_dir=build-asan ;;
    *) echo "usage: ./test.sh [--sanitize]" >&2; exit 2 ;;
esac

./scripts/install-deps.sh
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" -j "$(nproc)"
status=0
ctest --preset "$preset" -j "$(nproc)" || status=$?
# Tests that cannot run here (most need root) pass as skipped: say which, and why.
skipped=$(./scripts/list-skipped.sh "$build_dir")
if [ -n "$skipped" ]; then
    echo "Skipped here:"
    echo "$skipped"
fi
exit $status
