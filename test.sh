#!/usr/bin/env bash
# Installs what the project needs, builds it and runs every test.
#   ./test.sh             the development build in build/
#   ./test.sh --sanitize  a second build in build-asan/ under AddressSanitizer and UBSan
#   ./test.sh --windows   the 32-bit Windows build in build-windows/ (MinGW-w64), tests under wine
set -euo pipefail
cd "$(dirname "$0")"

preset=dev build_dir=build deps=()
case "${1:-}" in
    "") ;;
    --sanitize) preset=dev-asan build_dir=build-asan ;;
    --windows) preset=windows build_dir=build-windows deps=(--windows) ;;
    *) echo "usage: ./test.sh [--sanitize|--windows]" >&2; exit 2 ;;
esac

./scripts/install-deps.sh "${deps[@]}"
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
