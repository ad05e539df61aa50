#!/usr/bin/env bash
# Installs what the project needs, builds it and runs every test.
#   ./test.sh             the development build in build/
#   ./test.sh --sanitize  a second build in build-asan/ under AddressSanitizer and UBSan
set -euo pipefail
cd "$(dirname "$0")"

preset=dev
case "${1:-}" in
    "") ;;
    --sanitize) preset=dev-asan ;;
    *) echo "usage: ./test.sh [--sanitize]" >&2; exit 2 ;;
esac

./scripts/install-deps.sh
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" -j "$(nproc)"
ctest --preset "$preset" -j "$(nproc)"
