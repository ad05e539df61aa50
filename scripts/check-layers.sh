#!/usr/bin/env bash
# Fails when a folder of the platform layer includes a folder listed after it, or the module.
# The order: the core's folders, then Qt's; each folder may use only those before it.
# The screens' behaviour (screens/behaviour/) sits below every face: it includes only files of
# the core target and no toolkit header.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
cd "$root"

layers=(
    platform/core/base
    platform/core/text
    platform/core/dataset
    platform/core/firebird
    platform/core/http
    platform/core/report
    platform/qt/text
    platform/qt/dialogs
    platform/qt/widgets
    platform/qt/report
)

# The position of the layer that holds a path, or -1 when none does.
layer_of() {
    local path=$1 i
    for i in "${!layers[@]}"; do
        case "$path" in "${layers[$i]}"/*) echo "$i"; return ;; esac
    done
    echo -1
}

status=0
for i in "${!layers[@]}"; do
    folder=${layers[$i]}
    [ -d "$folder" ] || continue
    while IFS= read -r file; do
        while IFS= read -r line; do
            number=${line%%:*}
            included=$(sed -E 's/.*#[[:space:]]*include[[:space:]]*"([^"]+)".*/\1/' <<< "$line")
            case "$included" in
                platform/*)
                    target=$(layer_of "$included")
                    if [ "$target" -lt 0 ]; then
                        echo "$file:$number: includes $included, which is in no layer" >&2
                        status=1
                    elif [ "$target" -gt "$i" ]; then
                        echo "$file:$number: $folder includes $included, a later layer" >&2
                        status=1
                    fi
                    ;;
                */*)
                    echo "$file:$number: $folder includes $included, outside the platform layer" >&2
                    status=1
                    ;;
            esac
        done < <(grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$file" || true)
    done < <(find "$folder" -name '*.h' -o -name '*.cpp' | sort)
done
[ $status -eq 0 ] && echo "platform: every folder includes only folders before it"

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
