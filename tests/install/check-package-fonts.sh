#!/usr/bin/env bash
# The screen and the report as a fresh install draws them: fontconfig sees only the fonts of the
# font packages that vek-deliveries depends on (a configuration of its own, with the system's
# rendering rules but no other font folder, no user's folder). Every label, button, group title
# and grid column of the screen shows whole and every text of a report page stays in its box
# (the widget and report fit checks), and the packaged vek-host's scripted session writes a
# report whose column headings stand apart.
#   check-package-fonts.sh PACKAGE_DIR TST_FORMPRINCIPAL TST_RELATORIO
set -uo pipefail
packages=$1 screen_tests=$2 report_tests=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAILED: $*" >&2; exit 1; }

deb=$(ls "$packages"/vek-deliveries_*.deb 2>/dev/null | head -n 1)
[ -n "$deb" ] || fail "no vek-deliveries package in $packages"

# The font packages among the dependencies, and the folders their fonts lie in.
depends=$(dpkg-deb -f "$deb" Depends)
fonts=$(tr ',' '\n' <<<"$depends" | sed 's/^ *//; s/[ (|].*//' | grep -E '^(fonts-|ttf-)' || true)
[ -n "$fonts" ] || fail "vek-deliveries depends on no font package: $depends"
folders=""
for package in $fonts; do
    listed=$(dpkg -L "$package" 2>/dev/null | grep -E '\.(ttf|otf|pfb|ttc)$' | xargs -r -n1 dirname | sort -u)
    [ -n "$listed" ] || fail "$package is not installed here, or holds no font file"
    folders+="$listed"$'\n'
done
{
    echo '<?xml version="1.0"?>'
    echo '<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">'
    echo '<fontconfig>'
    sort -u <<<"$folders" | sed '/^$/d; s|.*|  <dir>&</dir>|'
    echo "  <cachedir>$work/cache</cachedir>"
    echo '  <include ignore_missing="yes">/etc/fonts/conf.d</include>'
    echo '</fontconfig>'
} > "$work/fonts.conf"
# No user's configuration or font folder either.
mkdir -p "$work/home"
export FONTCONFIG_FILE="$work/fonts.conf" HOME="$work/home" XDG_CONFIG_HOME="$work/home" \
    XDG_DATA_HOME="$work/home" XDG_STATE_HOME="$work/home/state" QT_QPA_PLATFORM=offscreen
unset VEK_JOURNAL_DIR
echo "fonts of $fonts:"
fc-list : file family | sort | sed 's/^/  /'
while IFS= read -r file; do
    grep -qxF "$(dirname "$file")" <<<"$folders" || fail "fontconfig sees $file, of no such package"
done < <(fc-list : file | sed 's/: *$//')
# The host's window titles, menus and Qt's dialogs take the system's sans-serif font: it must be
# a proportional one, not a fixed-pitch font taken for want of any other.
[ -z "$(fc-match -f '%{spacing}' sans-serif)" ] ||
    fail "sans-serif is a fixed-pitch font with these packages: $(fc-match sans-serif)"

"$screen_tests" textsArePaintedWhole paymentCaptionsFitTheirButtons gridShowsWholeRows \
    || fail "the screen's texts do not fit with the package's fonts"
"$report_tests" everyTextIsPaintedWithinItsBox totalsCaptionsAndAnchorsWithRealFont pdfText \
    || fail "the report's texts do not fit with the package's fonts"

# The packaged host, unpacked, runs its session on a database the packaged tool makes.
dpkg-deb -x "$deb" "$work/root" || fail "cannot unpack $deb"
bin="$work/root/usr/bin"
"$bin/vek-demo-db" "$work/demo.fdb" >"$work/db.out" 2>&1 || fail "vek-demo-db: $(cat "$work/db.out")"
env -u DISPLAY -u WAYLAND_DISPLAY VEK_INI="$work/none.ini" \
    "$bin/vek-host" --database "$work/demo.fdb" --demo "$work/demo" >"$work/demo.out" 2>&1 ||
    fail "the packaged session failed: $(cat "$work/demo.out")"
text=$(pdftotext -layout "$work/demo/report.pdf" -) || fail "no report"
grep -Eq "Código +Cliente +Cidade +Valor +Pagto +Tipo +Devolução" <<<"$text" ||
    { echo "$text" | head -n 12; fail "the report's headings run together"; }
echo "the screen and the report fit with the package's fonts alone"
