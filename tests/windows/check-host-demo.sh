#!/usr/bin/env bash
# vek-host.exe --demo under wine on an Xvfb of its own, in web mode against the Linux build's
# vek-webserver (the web path's fixture servers): the scripted session lists every order it
# added, tells the host of the opening and the closing, reads the missing order's box, writes the
# screen's picture (a whole PNG of the window's client area), and its list's totals per payment
# type are those the Linux host's session prints in its report on the same server.
#   check-host-demo.sh WINEPREFIX vek-host.exe Sarvel.dll SERVERS vek-host libSarvel.so OUT
set -euo pipefail
prefix=$1 host=$2 plugin=$3 servers=$4 linux_host=$5 linux_plugin=$6 out=$7
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAILED: $*" >&2; cat "$work/out" "$work/err" >&2 2>/dev/null || true; exit 1; }
value() { sed -n "s/^$1=//p" "$servers"; }
url=$(value xml) database=$(value database) password=$(value password)
[ -n "$url" ] || fail "no web server in $servers"

mkdir "$work/bin"
cp "$host" "$plugin" "$work/bin/"
printf '[General]\r\nWebServerActive=1\r\nURLBase=%s\r\n' "$url" > "$work/VEK.ini"
rm -rf "$out"
mkdir -p "$out"

# Portuguese (Brazil) regional settings, as the Linux session has them.
(cd "$work/bin" && env WINEPREFIX="$prefix" WINEARCH=win32 WINEDEBUG=-all \
    WINEDLLOVERRIDES="mscoree,mshtml=" LANG=pt_BR.UTF-8 LC_ALL=pt_BR.UTF-8 \
    VEK_INI="Z:$work/VEK.ini" VEK_PASSWORD="$password" \
    timeout 150 "$here/under-xvfb.sh" wine ./vek-host.exe --database "$database" --token 5 \
    --caption Entregas --demo "Z:$out") >"$work/out" 2>"$work/err" ||
    fail "the session failed"
tr -d '\r' <"$work/out" >"$out/stdout.txt"
tr -d '\r' <"$work/err" >"$out/stderr.txt"
cat "$out/stdout.txt" "$out/stderr.txt"

grep -qx "SetLibOpen 5" "$out/stdout.txt" || fail "no SetLibOpen 5"
grep -qx "ResetLibOpen 5" "$out/stdout.txt" || fail "no ResetLibOpen 5"
grep -q "^screen: .*screen.png$" "$out/stdout.txt" || fail "the picture's path is not printed"
grep -q "message: Pedido não encontrado\.$" "$out/stderr.txt" || fail "the missing order's box"
[ "$(grep -c "message:" "$out/stderr.txt")" -ge 1 ] || fail "no box was read"

# Reads the PNG file named by the first argument, checking each chunk's CRC: its header's
# width, height, depth and colour type, and its pixel data (idat).
cat > "$work/read_png.py" <<'PY'
import struct, sys, zlib
data = open(sys.argv[1], "rb").read()
assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
at, idat, header = 8, b"", None
while at < len(data):
    length, kind = struct.unpack(">I4s", data[at:at + 8])
    body = data[at + 8:at + 8 + length]
    crc, = struct.unpack(">I", data[at + 8 + length:at + 12 + length])
    assert zlib.crc32(kind + body) == crc, "bad CRC in " + kind.decode()
    if kind == b"IHDR":
        header = struct.unpack(">IIBBBBB", body)
    elif kind == b"IDAT":
        idat += body
    at += 12 + length
width, height, depth, colour = header[:4]
PY

# The picture: a PNG that decodes whole, the host window's client area, not one colour.
python3 - "$out/screen.png" "$work/read_png.py" <<'PY' || fail "screen.png"
import sys
exec(open(sys.argv[2]).read())  # data, header, width, height, depth, colour, idat
assert (width, height, depth, colour) == (800, 544, 8, 2), header
raw = zlib.decompress(idat)
assert len(raw) == height * (1 + width * 3), "pixel data of the wrong size"
pixels = {raw[i:i + 3] for row in range(height) for i in range(row * (1 + width * 3) + 1, (row + 1) * (1 + width * 3), 3 * 37)}
assert len(pixels) > 4, "the picture is nearly one colour"
# The grid's styled titles in their steel blue, the channels in PNG's order (red, green, blue).
stride = 1 + width * 3
every = {raw[i:i + 3] for row in range(height) for i in range(row * stride + 1, (row + 1) * stride, 3)}
assert bytes((86, 125, 176)) in every, "no steel-blue titles: the colours are not as shown"
print(f"screen.png {width} x {height}, {len(every)} colours, the titles' steel blue among them")
PY

# The report's first page as the preview shows it: a PNG that decodes whole, the white paper
# with dark text on it.
grep -q "^report: .*report-1.png$" "$out/stdout.txt" || fail "the report picture's path is not printed"
python3 - "$out/report-1.png" "$work/read_png.py" <<'PY' || fail "report-1.png"
import sys
exec(open(sys.argv[2]).read())  # data, header, width, height, depth, colour, idat
assert depth == 8 and colour == 2 and width >= 300 and height >= 300, header
raw = zlib.decompress(idat)
stride = 1 + width * 3
assert len(raw) == height * stride, "pixel data of the wrong size"
white = dark = 0
for row in range(height):
    for i in range(row * stride + 1, (row + 1) * stride, 3):
        r, g, b = raw[i], raw[i + 1], raw[i + 2]
        if r == g == b == 255:
            white += 1
        elif r < 96 and g < 96 and b < 96:
            dark += 1
assert white > width * height // 4, f"little white paper: {white} pixels"
assert dark > 500, f"hardly any dark text: {dark} pixels"
print(f"report-1.png {width} x {height}, {white} white and {dark} dark pixels")
PY

# A server that is gone: the session stops at the first look-up with exit status 1, saying why,
# the failure is in the error log beside the host's executable, and the screen is closed all the
# same (its ResetLibOpen).
closed_port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
printf '[General]\r\nWebServerActive=1\r\nURLBase=http://127.0.0.1:%s\r\n' "$closed_port" > "$work/gone.ini"
status=0
(cd "$work/bin" && env WINEPREFIX="$prefix" WINEARCH=win32 WINEDEBUG=-all \
    WINEDLLOVERRIDES="mscoree,mshtml=" VEK_INI="Z:$work/gone.ini" VEK_PASSWORD="$password" \
    timeout 150 "$here/under-xvfb.sh" wine ./vek-host.exe --database "$database" --token 6 \
    --demo "Z:$work/gone-out") >"$work/gone.out" 2>"$work/gone.err" || status=$?
tr -d '\r' <"$work/gone.err" >"$work/gone.err.txt"
[ "$status" = 1 ] || { cat "$work/gone.out" "$work/gone.err.txt" >&2; fail "a gone server: status $status, not 1"; }
grep -q "^vek-host: demo: the focus is on EPedido, not on RDinheiro" "$work/gone.err.txt" ||
    { cat "$work/gone.err.txt" >&2; fail "a gone server: no reason given"; }
grep -q "^vek-host: message: Couldn't connect to server" "$work/gone.err.txt" ||
    { cat "$work/gone.err.txt" >&2; fail "a gone server: no box saying so"; }
# Its record in the error log beside the host's executable, in Windows-1252.
iconv -f cp1252 "$work/bin/VEKError.log" | grep -q "^Tipo de Erro.........: EHttpError" ||
    fail "a gone server: no record in VEKError.log beside vek-host.exe"
iconv -f cp1252 "$work/bin/VEKError.log" | grep -q "^Descrição............: Couldn't connect" ||
    fail "a gone server: the record's description"
grep -q "^ResetLibOpen 6" <(tr -d '\r' <"$work/gone.out") || fail "a gone server: the screen stayed open"
echo "a gone server: status 1, $(grep -m1 "^vek-host: message:" "$work/gone.err.txt")"

# A folder that cannot be made (a file stands at its name): status 1 with the reason, before any
# screen opens.
: > "$work/a-file"
status=0
(cd "$work/bin" && env WINEPREFIX="$prefix" WINEARCH=win32 WINEDEBUG=-all \
    WINEDLLOVERRIDES="mscoree,mshtml=" VEK_INI="Z:$work/VEK.ini" \
    timeout 150 "$here/under-xvfb.sh" wine ./vek-host.exe --demo "Z:$work/a-file") \
    >"$work/file.out" 2>"$work/file.err" || status=$?
[ "$status" = 1 ] || fail "--demo onto a file: status $status, not 1"
grep -q "^vek-host: demo: cannot create " <(tr -d '\r' <"$work/file.err") ||
    { cat "$work/file.err" >&2; fail "--demo onto a file: no reason given"; }
! grep -q "SetLibOpen" "$work/file.out" || fail "--demo onto a file: a screen opened"
[ -f "$work/a-file" ] && [ ! -s "$work/a-file" ] || fail "--demo onto a file: the file changed"
echo "--demo onto a file: status 1, nothing opened"

# The Linux host's session on the same server, its report's text.
linux_ini="$work/linux.ini"
printf '[General]\nWebServerActive=1\nURLBase=%s\n' "$url" > "$linux_ini"
env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=offscreen LANG=pt_BR.UTF-8 LC_ALL=pt_BR.UTF-8 \
    XDG_STATE_HOME="$work/state" VEK_INI="$linux_ini" VEK_PASSWORD="$password" \
    timeout 120 "$linux_host" --plugin "$linux_plugin" --database "$database" --demo "$work/linux" \
    >"$work/linux.out" 2>"$work/linux.err" || { cat "$work/linux.err" >&2; fail "the Linux session"; }
pdftotext -layout "$work/linux/report.pdf" "$work/linux.txt"
cp "$work/linux.txt" "$out/linux-report.txt"

python3 - "$out/stdout.txt" "$out/linux-report.txt" <<'PY' || fail "the list differs from the Linux session's"
import re, sys
rows = [line[5:].rstrip("\n").split(" | ") for line in open(sys.argv[1], encoding="utf-8") if line.startswith("row: ")]
report = open(sys.argv[2], encoding="utf-8").read()
assert len(rows) == 5, f"{len(rows)} rows listed instead of 5"
sums = {"DN": 0.0, "CH": 0.0, "DP": 0.0, "PR": 0.0}
for pedido, codigo, cliente, cidade, valor, tipo in rows:
    # The report's line of the same delivery: customer, city, value and payment type as shown.
    line = r"\s+".join(re.escape(text.strip()) for text in (cliente, cidade, valor, tipo))
    assert re.search(line, report), ("no such line in the Linux report", cliente, cidade, valor, tipo)
    sums[tipo] += float(valor.replace(".", "").replace(",", "."))
def formatted(x):
    return f"{x:,.2f}".replace(",", "_").replace(".", ",").replace("_", ".")
labels = {"DN": "DINHEIRO", "CH": "CHEQUE", "DP": "DUPLICATA", "PR": "PROMISSÓRIA"}
for code, label in labels.items():
    found = re.search(label + r"\s+(-?[0-9.]+,[0-9]{2})", report)
    assert found, "the Linux report has no total " + label
    assert found.group(1) == formatted(sums[code]), (label, found.group(1), formatted(sums[code]))
total = re.search(r"SOMA TOTAL\s+(-?[0-9.]+,[0-9]{2})", report).group(1)
mine = formatted(((sums["DN"] + sums["CH"]) + sums["DP"]) + sums["PR"])
assert total == mine, (total, mine)
print("the five orders listed; totals as on Linux: " +
      ", ".join(f"{labels[c]} {formatted(sums[c])}" for c in labels) + f", SOMA TOTAL {total}")
PY
