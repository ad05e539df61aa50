#!/usr/bin/env bash
# vek-host opens the screen with a fixed token, reports both notifications and writes the
# screenshot of the whole screen.
set -euo pipefail
host=$1 database=$2 out=$3
rm -rf "$out"
output=$(QT_QPA_PLATFORM=offscreen "$host" --database "$database" --token 5 --caption "Entregas" --demo "$out")
echo "$output"
[ "$output" = $'SetLibOpen 5\nResetLibOpen 5' ] || { echo "unexpected notifications" >&2; exit 1; }
png="$out/screen.png"
[ -s "$png" ] || { echo "no screenshot" >&2; exit 1; }
# The PNG header's width and height: at least the screen's 800 x 544.
read -r width height < <(od -An -tu1 -j16 -N8 "$png" \
    | awk '{ print $1*16777216 + $2*65536 + $3*256 + $4, $5*16777216 + $6*65536 + $7*256 + $8 }')
echo "screenshot $width x $height"
[ "$width" -ge 800 ] && [ "$height" -ge 544 ] || { echo "screenshot smaller than the screen" >&2; exit 1; }
