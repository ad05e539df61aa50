#!/usr/bin/env bash
# vek-host's scripted session, started without a display as a user would: it goes offscreen by
# itself, reports both notifications, types the orders (one of them missing), writes the
# screenshot of the filled list and the report's PDF, and prints where they are.
set -euo pipefail
host=$1 database=$2 out=$3
rm -rf "$out"
output=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM \
    "$host" --database "$database" --token 5 --caption "Entregas" --demo "$out" 2>"$out.err") \
    || { cat "$out.err" >&2; echo "the session failed" >&2; exit 1; }
echo "$output"
cat "$out.err"
expected=$'SetLibOpen 5\nResetLibOpen 5\nscreen: '"$(realpath "$out")/screen.png"$'\nreport: '"$(realpath "$out")/report.pdf"
[ "$output" = "$expected" ] || { echo "unexpected output" >&2; exit 1; }
grep -q "message: Pedido não encontrado." "$out.err" || { echo "the missing order gave no box" >&2; exit 1; }
png="$out/screen.png"
[ -s "$png" ] || { echo "no screenshot" >&2; exit 1; }
# The PNG header's width and height: at least the screen's 800 x 544.
read -r width height < <(od -An -tu1 -j16 -N8 "$png" \
    | awk '{ print $1*16777216 + $2*65536 + $3*256 + $4, $5*16777216 + $6*65536 + $7*256 + $8 }')
echo "screenshot $width x $height"
[ "$width" -ge 800 ] && [ "$height" -ge 544 ] || { echo "screenshot smaller than the screen" >&2; exit 1; }
# The report holds the five orders added, with their payment types, and the grand total.
text=$(pdftotext -layout "$out/report.pdf" -)
for line in "Padaria São João Ltda.*DN" "José & Filhos Comércio.*CH" "Mercearia Conceição.*DP" \
            "Loja O'Brien Importações.*PR" "Supermercado Irmãos.*DN" "SOMA TOTAL +7.106.02"; do
    grep -Eq "$line" <<<"$text" || { echo "$text"; echo "the report lacks: $line" >&2; exit 1; }
done
echo "report: $(grep -c "^ *[0-9]\{5\} " <<<"$text") lines"
