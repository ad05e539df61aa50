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
if [ "$preset" = windows ]; then
    # The Windows build's web path tests run against the Linux build's vek-webserver and compare
    # their request with its tests' (VEK_LINUX_BUILD_DIR, build/ by default).
    ./scripts/install-deps.sh
    cmake --preset dev >/dev/null
    cmake --build --preset dev -j "$(nproc)" --target vek-webserver vek-demo-db vek_web_path_tests \
        vek_form_geometry vek-host Sarvel
fi
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" -j "$(nproc)"
status=0
repeat=()
# Under wine a test's wine process now and then dies of SIGSEGV on its way out, after the test
# passed (a crash of wine's own, not an exception of the program): such a case runs once more.
[ "$preset" = windows ] && repeat=(--repeat until-pass:2)
ctest --preset "$preset" -j "$(nproc)" "${repeat[@]}" || status=$?
# Tests that cannot run here (most need root) pass as skipped: say which, and why.
skipped=$(./scripts/list-skipped.sh "$build_dir")
if [ -n "$skipped" ]; then
    echo "Skipped here:"
    echo "$skipped"
fi
exit $status
