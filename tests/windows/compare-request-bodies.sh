#!/bin/bash
# Runs the web path's request test of the Linux build and of the Windows build (under the
# emulator command given last, wine) against the same server, and compares the look-up's
# request bodies that each wrote, byte for byte.
#
#   compare-request-bodies.sh STATE LINUX_TEST WINDOWS_TEST EMULATOR...
set -euo pipefail
state=$1
linux_test=$2
windows_test=$3
shift 3

if [ ! -x "$linux_test" ]; then
    echo "the Linux build's $linux_test is missing: build the preset dev first" >&2
    exit 1
fi
windows_path() {
    printf 'Z:%s' "$1"
}
rm -f "$state/linux.body" "$state/windows.body"
filter=--gtest_filter=WebPathRequest.TheLookUpsBodyIsTheFormOfTheStatement
VEK_WEB_SERVERS="$state/servers" VEK_CAPTURE_BODY="$state/linux.body" "$linux_test" "$filter"
env VEK_WEB_SERVERS="$(windows_path "$state/servers")" \
    VEK_CAPTURE_BODY="$(windows_path "$state/windows.body")" "$@" "$windows_test" "$filter"
for build in linux windows; do
    if [ ! -s "$state/$build.body" ]; then
        echo "the $build build wrote no request body" >&2
        exit 1
    fi
done
if ! cmp "$state/linux.body" "$state/windows.body"; then
    echo "Linux:   $(cat "$state/linux.body")" >&2
    echo "Windows: $(cat "$state/windows.body")" >&2
    exit 1
fi
echo "the same $(wc -c < "$state/linux.body") bytes from both builds"
