#!/usr/bin/env bash
# Runs the layer check (the script given) on a small tree whose arrows all point down, which it
# must pass, then on that tree with one wrong arrow added at a time, each of which it must
# refuse naming the file.
set -euo pipefail
check=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/vek-layers.XXXXXX")
trap 'rm -rf "$work"' EXIT

# put TREE FILE [INCLUDED...]: a source file that includes each path given.
put() {
    local tree=$1 file=$2 included
    shift 2
    mkdir -p "$tree/$(dirname "$file")"
    : > "$tree/$file"
    for included in "$@"; do
        case "$included" in
            '<'*) echo "#include $included" >> "$tree/$file" ;;
            *) echo "#include \"$included\"" >> "$tree/$file" ;;
        esac
    done
}

clean_tree() {
    local tree=$1
    rm -rf "$tree"
    put "$tree" platform/core/base/Exception.h '<string>'
    put "$tree" platform/core/text/Cp1252.h platform/core/base/Exception.h
    put "$tree" platform/core/firebird/TIBDatabase.h platform/core/text/Cp1252.h
    put "$tree" platform/qt/text/QtText.h platform/core/text/Cp1252.h '<QString>'
    put "$tree" platform/win32/Win32Cp1252.h platform/core/text/Cp1252.h
    put "$tree" protocol/WebProtocol.h '<string>'
    put "$tree" data/InfoIBQuery.h protocol/WebProtocol.h platform/core/firebird/TIBDatabase.h
    put "$tree" screens/DeliveryTotals.h data/InfoIBQuery.h
    put "$tree" screens/behaviour/DeliveriesBehaviour.h data/InfoIBQuery.h
    put "$tree" report/Relatorio.h screens/DeliveryTotals.h platform/qt/text/QtText.h
    put "$tree" screens/FormPrincipal.cpp report/Relatorio.h screens/behaviour/DeliveriesBehaviour.h
    put "$tree" plugin/USarvel.cpp screens/FormPrincipal.h platform/win32/Win32Cp1252.h
    put "$tree" host/vek-host.cpp plugin/USarvel.h
    put "$tree" server/ErrorPage.cpp protocol/WebProtocol.h platform/core/firebird/TIBDatabase.h
    put "$tree" tools/vek-demo-db.cpp platform/core/firebird/TIBDatabase.h
    put "$tree" tests/unit/ErrorPageTest.cpp server/ErrorPage.h data/InfoIBQuery.h support/Folder.h
    put "$tree" bench/bench_journal.cpp screens/DeliveryTotals.h support/Folder.h
}

failures=0
tree=$work/tree
clean_tree "$tree"
if ! "$check" "$tree" > "$work/out" 2>&1; then
    echo "FAIL: the check refuses a tree whose arrows all point down:" >&2
    cat "$work/out" >&2
    failures=1
fi

# name | file | what it includes
cases="
base includes text | platform/core/base/Zlib.h | platform/core/text/Cp1252.h
firebird includes http | platform/core/firebird/Statement.cpp | platform/core/http/HttpClient.h
Qt includes Win32 | platform/qt/text/Measure.cpp | platform/win32/Win32Cp1252.h
core includes Qt | platform/core/report/Page.cpp | platform/qt/text/QtText.h
platform includes the module | platform/core/dataset/Field.cpp | data/InfoIBQuery.h
protocol includes data | protocol/RequestLimits.cpp | data/InfoIBQuery.h
data includes the server | data/VEKAppDataSet.cpp | server/ErrorPage.h
server includes data | server/ErrorPage.h | data/InfoIBQuery.h
tools include data | tools/vek-packet.cpp | data/InfoIBQuery.h
tools include the server | tools/PacketTool.cpp | server/ErrorPage.h
server includes tools | server/Access.cpp | tools/PacketTool.h
screens' core includes the report | screens/DeliveryJournal.cpp | report/Relatorio.h
report includes the Qt face | report/RelatorioBands.cpp | screens/FormPrincipal.h
Win32 face includes Qt | screens/DeliveriesWindowWin32.cpp | platform/qt/text/QtText.h
module includes the host | plugin/ModuleState.cpp | host/HostOptions.h
module includes test support | data/InfoIBDatabase.cpp | support/Folder.h
module includes a benchmark | screens/ErrorLog.cpp | bench/WebLoad.h
path in no layer | server/HttpServer.cpp | vendor/json.h
behaviour includes a toolkit | screens/behaviour/DeliveriesBehaviour.cpp | <QWidget>
behaviour includes a face | screens/behaviour/DeliveriesBehaviour.cpp | screens/FormPrincipal.h
"
while IFS='|' read -r name file included; do
    name=$(echo $name)
    file=$(echo $file)
    included=$(echo $included)
    [ -n "$name" ] || continue
    clean_tree "$tree"
    mkdir -p "$tree/$(dirname "$file")"
    case "$included" in
        '<'*) echo "#include $included" >> "$tree/$file" ;;
        *) echo "#include \"$included\"" >> "$tree/$file" ;;
    esac
    if "$check" "$tree" > "$work/out" 2>&1; then
        echo "FAIL: $name: the check passes $file including $included" >&2
        failures=1
    elif ! grep -qF "$file" "$work/out"; then
        echo "FAIL: $name: the check fails without naming $file:" >&2
        cat "$work/out" >&2
        failures=1
    fi
done <<< "$cases"

# A source file in a folder that no rule places.
clean_tree "$tree"
put "$tree" newfolder/Thing.cpp platform/core/base/Exception.h
if "$check" "$tree" > "$work/out" 2>&1 || ! grep -q "newfolder/Thing.cpp: lies in no layer" "$work/out"; then
    echo "FAIL: a file in a folder of no layer passes:" >&2
    cat "$work/out" >&2
    failures=1
fi

[ $failures -eq 0 ] && echo "the layer check passes the clean tree and refuses each wrong arrow"
exit $failures
