#!/usr/bin/env bash
# vek-host's scripted session, started without a display as a user would: it goes offscreen by
# itself, reports both notifications, types the orders (one of them missing), writes the
# screenshot of the filled list and the report's PDF, and prints where they are.
# The host runs from a folder of its own with a delivery list beside it, as a crash leaves a
# user's list: the session neither offers it back nor loads nor removes it, and leaves no folder
# of its own behind.
set -euo pipefail
host=$1 plugin=$2 journal_tool=$3 database=$4 out=$5
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$host" "$plugin" "$work/"
mkdir "$work/tmp"
"$journal_tool" --write "$work/VEKEntregas.dat" 4001:DN 4002:CH
cp "$work/VEKEntregas.dat" "$work/list-before"
rm -rf "$out"
# No locale of the user's own at all, as on a fresh install: the host takes the Brazilian one.
no_locale=(-u LC_ALL -u LC_NUMERIC -u LC_TIME -u LC_MESSAGES -u LANG -u LANGUAGE -u LC_CTYPE)
output=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u VEK_JOURNAL_DIR -u XDG_RUNTIME_DIR \
    "${no_locale[@]}" \
    XDG_STATE_HOME="$work/state" TMPDIR="$work/tmp" \
    "$work/vek-host" --database "$database" --token 5 --caption "Entregas" --demo "$out" \
    2>"$out.err") || { cat "$out.err" >&2; echo "the session failed" >&2; exit 1; }
echo "$output"
cat "$out.err"
cmp -s "$work/VEKEntregas.dat" "$work/list-before" ||
    { echo "the list beside the host changed or went" >&2; exit 1; }
! grep -q "Recuperar" "$out.err" || { echo "the session offered the user's list back" >&2; exit 1; }
# Qt's own runtime folder (made when XDG_RUNTIME_DIR is unset, as outside a desktop session) may
# stay; the session's journal folder may not. Nor does Qt's warning about it reach the user.
[ -z "$(ls -A "$work/tmp" | grep -v '^runtime-')" ] ||
    { ls -A "$work/tmp" >&2; echo "the session left a folder" >&2; exit 1; }
! grep -q "XDG_RUNTIME_DIR" "$out.err" || { echo "a warning about XDG_RUNTIME_DIR" >&2; exit 1; }
[ ! -e "$work/state" ] || { echo "the session wrote into the state folder" >&2; exit 1; }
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
            "Loja O'Brien Importações.*PR" "Supermercado Irmãos.*DN" "SOMA TOTAL +7\.106,02"; do
    grep -Eq "$line" <<<"$text" || { echo "$text"; echo "the report lacks: $line" >&2; exit 1; }
done
echo "report: $(grep -c "^ *[0-9]\{5\} " <<<"$text") lines"

# A locale the user sets wins: the same session under en_US gives English number formats.
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u XDG_RUNTIME_DIR "${no_locale[@]}" \
    LANG=en_US.UTF-8 XDG_STATE_HOME="$work/state" TMPDIR="$work/tmp" \
    "$work/vek-host" --database "$database" --demo "$work/english" >/dev/null 2>"$work/english.err" ||
    { cat "$work/english.err" >&2; echo "the English session failed" >&2; exit 1; }
grep -Eq "SOMA TOTAL +7,106\.02" <(pdftotext -layout "$work/english/report.pdf" -) ||
    { echo "LANG=en_US.UTF-8 did not win" >&2; exit 1; }
echo "no locale: Brazilian formats; LANG=en_US.UTF-8: English ones"

# --plugin names a module in another folder (Qt takes -plugin for a plug-in of its own): the host
# alone in its folder loads that one, and Qt says nothing of it.
mkdir "$work/alone" "$work/module"
cp "$host" "$work/alone/"
cp "$plugin" "$work/module/"
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u XDG_RUNTIME_DIR XDG_STATE_HOME="$work/state" \
    TMPDIR="$work/tmp" "$work/alone/vek-host" --plugin "$work/module/libSarvel.so" \
    --database "$database" --demo "$work/alone-out" >/dev/null 2>"$work/alone.err" ||
    { cat "$work/alone.err" >&2; echo "--plugin: the session failed" >&2; exit 1; }
! grep -q "No such plugin" "$work/alone.err" || { cat "$work/alone.err" >&2; echo "Qt took --plugin" >&2; exit 1; }
echo "--plugin: the module of another folder"
