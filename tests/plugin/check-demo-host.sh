#!/usr/bin/env bash
# vek-host opens the screen with a fixed token, reports both notifications and writes the
# screenshot.
set -euo pipefail
host=$1 database=$2 out=$3
rm -rf "$out"
output=$(QT_QPA_PLATFORM=offscreen "$host" --database "$database" --token 5 --caption "Entregas" --demo "$out")
echo "$output"
[ "$output" = $'SetLibOpen 5\nResetLibOpen 5' ] || { echo "unexpected notifications" >&2; exit 1; }
[ -s "$out/screen.png" ] || { echo "no screenshot" >&2; exit 1; }
