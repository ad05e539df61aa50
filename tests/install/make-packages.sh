#!/bin/sh
# make-packages.sh CPACK CONFIG DIR: makes the Debian packages of the build into DIR (emptied
# first). Without dpkg's tools it makes none and says so; the package checks then skip.
set -eu
cpack=$1 config=$2 dir=$3
rm -rf "$dir"
mkdir -p "$dir"
for tool in dpkg-deb dpkg-shlibdeps; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "$tool is missing: no packages made" > "$dir/missing"
        cat "$dir/missing"
        exit 0
    fi
done
"$cpack" -G DEB --config "$config" -B "$dir"
