#!/bin/sh
# make-packages.sh CPACK CONFIG DIR: makes the Debian packages of the build into DIR (emptied
# first). Without dpkg's tools, which scripts/install-deps.sh installs, it fails.
set -eu
cpack=$1 config=$2 dir=$3
rm -rf "$dir"
mkdir -p "$dir"
for tool in dpkg-deb dpkg-shlibdeps; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "$tool is missing, though scripts/install-deps.sh installs dpkg-dev: no packages made" >&2
        exit 1
    fi
done
"$cpack" -G DEB --config "$config" -B "$dir"
