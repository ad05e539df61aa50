#!/usr/bin/env bash
# Fails when a file of the tree includes a file of a layer its own layer may not use, when a
# source file lies in no layer, or when it includes a path that lies in none.
#
# Every source file belongs to the layer with the longest name that its path begins with, as a
# folder ("screens/") or as a file's stem ("screens/FormPrincipal" holds FormPrincipal.h and
# FormPrincipal.cpp). A layer includes its own files and those of the layers it lists, nothing
# else: a piece that a lower layer needs moves down, never the other way. The tests, benchmarks
# and fuzz targets sit above everything and may include any layer.
#
# The screens' behaviour (screens/behaviour/) sits below every face: it includes only files of
# the core target and no toolkit header.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
cd "$root"

core_base=platform/core/base
core_text="$core_base platform/core/text"
core_dataset="$core_text platform/core/dataset"
core_firebird="$core_dataset platform/core/firebird"
core_http="$core_firebird platform/core/http"
core="$core_http platform/core/report"
qt="platform/qt/text platform/qt/dialogs platform/qt/widgets platform/qt/report"
win32=platform/win32
# The module's own parts without a face, then its faces, in the order they may use each other.
module_core="protocol data screens screens/behaviour"
faces="screens/FormPrincipal screens/DeliveriesWindowWin32"

# layer | the layers it may include
rules="
platform/core/base |
platform/core/text | $core_base
platform/core/dataset | $core_text
platform/core/firebird | $core_dataset
platform/core/http | $core_firebird
platform/core/report | $core_http
platform/qt/text | $core
platform/qt/dialogs | $core platform/qt/text
platform/qt/widgets | $core platform/qt/text platform/qt/dialogs
platform/qt/report | $core platform/qt/text platform/qt/dialogs platform/qt/widgets
platform/win32 | $core
protocol | $core
data | $core protocol
controls | $core $qt
screens | $core protocol data
screens/behaviour | $core protocol data screens
report | $core $qt $module_core
screens/FormPrincipal | $core $qt $module_core controls report
screens/DeliveriesWindowWin32 | $core $win32 $module_core controls report
plugin | $core $qt $win32 $module_core controls report $faces
host | $core $qt $win32 $module_core controls report $faces plugin
server | $core protocol
tools | $core protocol
tests | *
bench | *
fuzz | *
"

# Every source file of the tree, then every quoted include in them, as FILE:LINE:INCLUDED.
sources=$(find . \( -path ./.git -o -path './build*' \) -prune -o -type f \
    \( -name '*.h' -o -name '*.hpp' -o -name '*.c' -o -name '*.cpp' -o -name '*.inc' \) -print |
    sed 's|^\./||' | sort)
includes=$(xargs -r grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[^"]+"' /dev/null \
    <<< "$sources" | sed -E 's/^([^:]+):([0-9]+):.*#[[:space:]]*include[[:space:]]*"([^"]+)".*/\1:\2:\3/' || true)

status=0
awk -v rules="$rules" -v sources="$sources" '
function layer_of(path,    best, name) {
    best = ""
    for (name in allowed)
        if ((index(path, name "/") == 1 || index(path, name ".") == 1) &&
            length(name) > length(best))
            best = name
    return best
}
BEGIN {
    n = split(rules, lines, "\n")
    for (i = 1; i <= n; i++) {
        if (lines[i] !~ /\|/) continue
        split(lines[i], parts, "|")
        name = parts[1]; gsub(/[[:space:]]/, "", name)
        allowed[name] = " " parts[2] " "
    }
    failed = 0
    m = split(sources, files, "\n")
    for (i = 1; i <= m; i++)
        if (files[i] != "" && layer_of(files[i]) == "") {
            print files[i] ": lies in no layer (add its folder to the rules of scripts/check-layers.sh)" > "/dev/stderr"
            failed = 1
        }
}
{
    file = $0; sub(/:.*/, "", file)
    rest = substr($0, length(file) + 2)
    number = rest; sub(/:.*/, "", number)
    included = substr(rest, length(number) + 2)
    if (included !~ /\//) next          # beside the including file
    from = layer_of(file)
    if (from == "" || allowed[from] ~ / \* /) next
    to = layer_of(included)
    if (to == "") {
        print file ":" number ": includes " included ", which lies in no layer" > "/dev/stderr"
        failed = 1
    } else if (to != from && index(allowed[from], " " to " ") == 0) {
        print file ":" number ": " from " includes " included " of " to ", which it may not use" > "/dev/stderr"
        failed = 1
    }
}
END { exit failed }
' <<< "$includes" || status=1
[ $status -eq 0 ] && echo "every file lies in a layer and includes only the layers its own may use"

behaviour=screens/behaviour
core_files=$("$here/core-files.sh" "$root")
behaviour_status=0
if [ -d "$behaviour" ]; then
    while IFS= read -r file; do
        while IFS= read -r line; do
            number=${line%%:*}
            included=$(sed -E 's/.*#[[:space:]]*include[[:space:]]*[<"]([^">]+)[">].*/\1/' <<< "$line")
            case "$line" in
                *'#'*include*'<'*)
                    # System and library headers; a toolkit's are refused.
                    case "$included" in
                        Q*|qt*/*|windows.h|winuser.h|commctrl.h)
                            echo "$file:$number: the behaviour includes the toolkit header $included" >&2
                            behaviour_status=1 ;;
                    esac
                    ;;
                *)
                    case "$included" in
                        "$behaviour"/*) ;;
                        *)
                            if ! grep -qxF "$included" <<< "$core_files"; then
                                echo "$file:$number: the behaviour includes $included, which is not a core file" >&2
                                behaviour_status=1
                            fi
                            ;;
                    esac
                    ;;
            esac
        done < <(grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]' "$file" || true)
    done < <(find "$behaviour" -name '*.h' -o -name '*.cpp' | sort)
    [ $behaviour_status -eq 0 ] && echo "$behaviour: includes only core files, no toolkit"
fi
[ $behaviour_status -eq 0 ] || status=1
exit $status
