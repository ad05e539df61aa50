#!/usr/bin/env bash
# Installs the Debian packages the project builds and tests with, when missing.
#   scripts/install-deps.sh            the Linux build's
#   scripts/install-deps.sh --windows  the Windows build's as well: MinGW-w64, zlib for it, wine
set -euo pipefail

windows=no
case "${1:-}" in
    "") ;;
    --windows) windows=yes ;;
    *) echo "usage: scripts/install-deps.sh [--windows]" >&2; exit 2 ;;
esac

packages=(
    cmake ninja-build g++ g++-multilib pkg-config
    qt6-base-dev qt6-translations-l10n
    libfbclient2 firebird-dev firebird3.0-server-core firebird3.0-server
    libcurl4-openssl-dev libssl-dev openssl zlib1g-dev libpugixml-dev libcpp-httplib-dev
    libboost-dev libsodium-dev haproxy lintian
    dpkg-dev file groff-base man-db systemd
    libgtest-dev libgmock-dev libbenchmark-dev
    fonts-liberation fonts-dejavu-core tinyproxy poppler-utils xvfb xauth xdotool x11-utils jq locales
    curl iproute2
    clang libclang-rt-14-dev
)
# The Windows build: the cross compiler with POSIX threads, zlib for it, GoogleTest's sources to
# build with it, and 32-bit wine (wine32 is an i386 package) to run its tests.
windows_packages=(
    g++-mingw-w64-i686-posix libz-mingw-w64-dev googletest wine wine32:i386
)
if [ "$windows" = yes ]; then
    packages+=("${windows_packages[@]}")
fi

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$package")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
    sudo=()
else
    sudo=(sudo)
fi
if [ "$windows" = yes ] && ! dpkg --print-foreign-architectures | grep -qx i386; then
    echo "install-deps: adding the i386 architecture to dpkg (dpkg --add-architecture i386)" \
        "for wine32, which runs the 32-bit Windows tests" >&2
    "${sudo[@]}" dpkg --add-architecture i386
fi
echo "install-deps: installing ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
# A server package may start its service on installing (Debian's Firebird on 3050, HAProxy):
# the tests start their own, on ports they pick.
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
