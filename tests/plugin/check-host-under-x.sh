#!/usr/bin/env bash
# vek-host as its own process on a real X server (Xvfb), driven with real X key and mouse
# events (xdotool) as a user drives it: an order looked up and added as cash, an order number
# with a letter in it (its box answered), ten orders at a barcode reader's speed, the report
# preview opened with Imprimir, saved with
# Ctrl+S through the file dialog and closed with Esc, then Ctrl+C's signal, which closes the
# screen. Checks the notification lines, the error log beside the executable and the PDF's text.
set -uo pipefail
host=$1 plugin=$2 demo_db=$3
source "$(dirname "$0")/x-session.sh"

# The host and the module in a folder of their own: the error log goes beside the executable.
x_session_start "$host" "$plugin" "$demo_db"

"$work/vek-host" --database "$work/demo.fdb" --token 7 --open >"$work/out" 2>"$work/err" &
hostpid=$!
await grep -q "SetLibOpen 7" "$work/out" || fail "the screen did not open"
await windows '^vek-host$' >/dev/null || fail "no host window"
main=$(windows '^vek-host$' | head -1)
xdotool windowfocus --sync "$main"
# The window takes the keyboard once the toolkit has seen it mapped and focused; a slow start (a
# loaded machine, the sanitizers) may leave the screen's window without it: a click in the order
# field gives it the keyboard whatever came first.
sleep 2
await test -n "$(screen_window "$main")" || fail "no screen window of 800 x 544"
xdotool mousemove --window "$(screen_window "$main")" $(( panel_left + 57 + 36 )) $(( 35 + 8 + 11 )) \
    click 1
sleep 0.5

# 1001, Enter: found, the focus on the cash button; Enter adds it as cash.
xdotool type --delay 40 1001
xdotool key Return
sleep 1
xdotool key Return
sleep 0.5

# 12a, Enter: the conversion failure's box; Enter closes it.
xdotool type --delay 40 12a
xdotool key Return
await boxes_up || fail "no box for 12a"
box=$(windows '^vek-host$' | grep -v "^$main\$" | head -1)
xdotool windowfocus --sync "$box"
sleep 0.3
xdotool key Return
await test "$(windows '^vek-host$' | wc -l)" -eq 1 || fail "the box stayed"
# Back in the order field with a click, where "12a" stays: select it and delete it.
screen=$(screen_window "$main")
[ -n "$screen" ] || { xwininfo -tree -id "$main" >&2; fail "no screen window of 800 x 544"; }
left=$panel_left
xdotool windowfocus --sync "$main"
xdotool mousemove --window "$screen" $(( left + 57 + 36 )) $(( 35 + 8 + 11 )) click 1
sleep 0.3
xdotool key ctrl+a BackSpace

# A barcode reader: ten orders at 5 ms a key, each followed by Enter and by Enter on the cash
# button, typed while the screen is busy with the look-ups before them.
keys=()
for order in 1001 1002 1003 1004 1005 1006 1007 1008 1009 1010; do
    keys+=($(sed 's/./& /g' <<<"$order") Return Return)
done
xdotool key --delay 5 "${keys[@]}"
sleep 1

# Imprimir, a flat button, by the mouse.
xdotool mousemove --window "$screen" $(( left + 618 + 46 )) $(( 35 + 346 + 16 )) click 1
await windows 'Rela.*Cidade' >/dev/null || fail "no report preview"
preview=$(windows 'Rela.*Cidade' | head -1)
xdotool windowfocus --sync "$preview"
sleep 1.5
xdotool key ctrl+s
await windows '^Salvar$' >/dev/null || fail "no save dialog"
save=$(windows '^Salvar$' | head -1)
xdotool windowfocus --sync "$save"
sleep 0.5
xdotool key ctrl+a
xdotool type --delay 10 "$work/report.pdf"
xdotool key Return
await test -s "$work/report.pdf" || fail "the report was not saved"
xdotool windowfocus --sync "$preview"
sleep 0.3
xdotool key Escape
await test -z "$(windows 'Rela.*Cidade')" || fail "the preview stayed open"

# Ctrl+C in the host's terminal: the screen closes as a window close closes it.
kill -INT "$hostpid"
await test ! -d "/proc/$hostpid" || fail "vek-host did not end"
wait "$hostpid"
code=$?
hostpid=""
[ "$code" -eq 0 ] || fail "exit status $code"

[ "$(cat "$work/out")" = $'SetLibOpen 7\nResetLibOpen 7' ] || fail "unexpected notifications"
log=$(iconv -f WINDOWS-1252 -t UTF-8 "$work/VEKError.log") || fail "no error log"
grep -q "^Tipo de Erro.........: EConvertError" <<<"$log" || fail "log: no EConvertError"
grep -q "^Descrição............: '12a' is not a valid integer value" <<<"$log" || fail "log: no message"
grep -q "^Objeto com foco......: EPedido" <<<"$log" || fail "log: focused object"
[ "$(grep -c "^Tipo de Erro" <<<"$log")" -eq 1 ] || fail "log: more than one record"
text=$(pdftotext -layout "$work/report.pdf" -)
grep -Eq "00001 +Padaria São João Ltda +Ribeirão Preto +195.36 +DN" <<<"$text" || { echo "$text"; fail "pdf: no line"; }
# The first order, then the reader's ten in the order typed, each once, all cash.
codes=$(grep -Eo "^ *[0-9]{5} " <<<"$text" | tr -d ' ' | tr '\n' ' ')
[ "$codes" = "00001 00001 00002 00003 00004 00005 00006 00007 00008 00001 00002 " ] ||
    { echo "$text"; fail "pdf: delivery lines $codes"; }
[ "$(grep -Ec " DN *$" <<<"$text")" -eq 11 ] || { echo "$text"; fail "pdf: not all cash"; }
grep -Eq "SOMA TOTAL +[0-9.,]+" <<<"$text" || { echo "$text"; fail "pdf: no total"; }
echo "ok: 11 delivery lines, one log record"
