#!/usr/bin/env bash
# Runs the shell examples of a document word for word, each in a fresh temporary folder, as a
# reader pastes them: the fenced sh and console blocks of a Markdown file, the .EX/.EE blocks of
# a manual page. A console block (lines starting "$ ") runs its commands in one shell and must
# print exactly the lines shown after each. A plain block must end with status 0.
#   run-document-blocks.sh DOCUMENT BIN_DIR [SOURCE_DIR]
# A block is preceded by a marker when it is not for every machine (an HTML comment in Markdown,
# a .\" comment in a manual page):
#   not run: REASON         never run here (the commands themselves, minutes of benchmarks)
#   needs root: REASON      changes the machine: run only with VEK_DOC_MACHINE=1 as root, as in
#                           a throwaway chroot or container
#   needs systemd: REASON   the same, and only where systemd runs
#   needs display: REASON   run on a display of its own (Xvfb), where xvfb-run exists
# Markdown blocks run where the repository's root would be: build/bin is BIN_DIR, build/demo
# holds a fresh demo database, docs/ is the source's. Manual pages' blocks run with BIN_DIR first
# on PATH, as the installed programs are. Each block runs in a network namespace of its own when
# the system makes one, so that the fixed ports of the examples are free; elsewhere a block that
# listens on a port is skipped, saying so.
set -uo pipefail
document=$1 bin=$(realpath "$2") source=${3:-$(cd "$(dirname "$0")/../.." && pwd)}
name=$(basename "$document")
work=$(mktemp -d)
trap '[ -n "${KEEP:-}" ] || rm -rf "$work"' EXIT
blocks="$work/blocks"
mkdir -p "$blocks"

# Cuts the document into blocks/N (the text, unescaped for roff), blocks/N.marker and
# blocks/N.line (where it starts).
case "$document" in
    *.md)
        awk -v dir="$blocks" '
            /^```(sh|console)[ ]*$/ && !inside {
                inside = 1; n++; file = dir "/" n
                printf "%s", marker > (file ".marker"); printf "%d\n", NR > (file ".line")
                if ($0 ~ /console/) printf "console\n" > (file ".kind"); else printf "plain\n" > (file ".kind")
                marker = ""; next
            }
            inside && /^```[ ]*$/ { inside = 0; close(file); next }
            inside { print > file; next }
            /^<!-- .* -->$/ { m = $0; sub(/^<!-- /, "", m); sub(/ -->$/, "", m); marker = m; next }
            /^[ ]*$/ { next }
            { marker = "" }
        ' "$document"
        ;;
    *.1)
        awk -v dir="$blocks" '
            /^\.EX/ && !inside {
                inside = 1; n++; file = dir "/" n
                printf "%s", marker > (file ".marker"); printf "%d\n", NR > (file ".line")
                printf "plain\n" > (file ".kind")
                marker = ""; next
            }
            inside && /^\.EE/ { inside = 0; close(file); next }
            inside {
                line = $0
                gsub(/\\-/, "-", line); gsub(/\\\(aq/, "\047", line); gsub(/\\\(dq/, "\"", line)
                gsub(/\\&/, "", line); gsub(/\\e/, "\\", line)
                print line > file; next
            }
            /^\.\\" / { m = $0; sub(/^\.\\" /, "", m); marker = m; next }
            /^\.(PP|P|LP)$/ { next }
            { marker = "" }
        ' "$document"
        ;;
    *) echo "not a Markdown file or a manual page: $document" >&2; exit 2 ;;
esac

# A network namespace of the block's own, with its loopback up, when the system makes one.
netns=()
if unshare --user --map-root-user --net sh -c 'ip link set lo up' 2>/dev/null; then
    netns=(unshare --user --map-root-user --net sh -c 'ip link set lo up && exec "$@"' netns)
fi

# Lays out a fresh folder for a block and prints its path.
fresh_folder() {
    local folder
    folder=$(mktemp -d "$work/run.XXXXXX")
    mkdir -p "$folder/home"
    case "$document" in
        *.md)
            mkdir -p "$folder/build/demo"
            ln -s "$bin" "$folder/build/bin"
            ln -s "$source/docs" "$folder/docs"
            # The engine's lock folder of its own, gone before the block runs: as root the engine
            # hands it to the firebird account, whom a namespace of the block's does not map.
            env FIREBIRD_LOCK="$work/setup-lock" "$bin/vek-demo-db" \
                "$folder/build/demo/vek-demo.fdb" >/dev/null 2>&1 ||
                { echo "cannot make the demo database" >&2; return 1; }
            rm -rf "$work/setup-lock"
            ;;
    esac
    echo "$folder"
}

# A console block as a script: each command's output in out.N, each shown output in want.N.
console_script() {
    local block=$1 folder=$2 n=0 command="" continuing=0
    : > "$folder/.script"
    while IFS= read -r line || [ -n "$line" ]; do
        if [ $continuing -eq 1 ]; then
            command+=$'\n'"$line"
        elif [[ "$line" == '$ '* ]]; then
            n=$((n + 1))
            command=${line#'$ '}
            : > "$folder/.want.$n"
        else
            printf '%s\n' "$line" >> "$folder/.want.$n"
            continue
        fi
        if [[ "$command" == *'\' ]]; then
            continuing=1
            continue
        fi
        continuing=0
        printf '{\n%s\n} > %q 2>&1\n' "$command" "$folder/.out.$n" >> "$folder/.script"
    done < "$block"
    echo "$n"
}

failed=0 ran=0
for block in $(ls "$blocks" | grep -E '^[0-9]+$' | sort -n); do
    file="$blocks/$block"
    marker=$(cat "$file.marker") line=$(cat "$file.line") kind=$(cat "$file.kind")
    title="$name:$line: $(head -n 1 "$file")"
    case "$marker" in
        "not run: "*) echo "not run   $title (${marker#not run: })"; continue ;;
        "needs root: "* | "needs systemd: "*)
            if [ "${VEK_DOC_MACHINE:-0}" != 1 ] || [ "$(id -u)" -ne 0 ]; then
                echo "skipped   $title (${marker}; VEK_DOC_MACHINE=1 as root runs it)"
                continue
            fi
            if [[ "$marker" == "needs systemd: "* ]] && [ ! -d /run/systemd/system ]; then
                echo "skipped   $title ($marker; systemd does not run here)"
                continue
            fi
            ;;
        "needs display: "*)
            command -v xvfb-run >/dev/null || { echo "skipped   $title ($marker; no xvfb-run)"; continue; }
            ;;
        "") ;;
        *) echo "FAILED    $title: unknown marker \"$marker\""; failed=1; continue ;;
    esac
    prefix=()
    if grep -Eq -- '--port [0-9]|127\.0\.0\.1:[0-9]' "$file" && [[ "$marker" != "needs "* ]]; then
        if [ ${#netns[@]} -eq 0 ]; then
            echo "skipped   $title (listens on a fixed port: needs a network namespace of its own)"
            continue
        fi
        prefix=("${netns[@]}")
    fi
    [[ "$marker" == "needs display: "* ]] && prefix=(xvfb-run -a "${prefix[@]}")
    folder=$(fresh_folder) || { echo "FAILED    $title: no folder"; failed=1; continue; }
    if [ "$kind" = console ]; then
        commands=$(console_script "$file" "$folder")
        script="$folder/.script"
    else
        script="$file"
    fi
    path="$PATH"
    [[ "$document" == *.1 ]] && path="$bin:$PATH"
    # A block for every machine gets a home and an engine lock folder of its own; one that
    # changes the machine runs as the machine's user, whose accounts it may switch to.
    own=(HOME="$folder/home" FIREBIRD_LOCK="$folder/.firebird-lock")
    [[ "$marker" == "needs root: "* || "$marker" == "needs systemd: "* ]] && own=()
    ran=$((ran + 1))
    (cd "$folder" && exec env -u VEK_JOURNAL_DIR -u XDG_STATE_HOME -u XDG_RUNTIME_DIR -u VEK_INI \
        "${own[@]}" PATH="$path" \
        setsid timeout -k 5 120 "${prefix[@]}" bash -eo pipefail "$script") > "$folder/.log" 2>&1
    status=$?
    if [ "$status" -ne 0 ]; then
        echo "FAILED    $title: status $status"
        sed 's/^/    /' "$folder/.log"
        for out in $(ls -A "$folder" | grep -E '^\.out\.[0-9]+$' | sort -t. -k3 -n); do
            [ -s "$folder/$out" ] && { echo "    command ${out#.out.}:"; sed 's/^/      /' "$folder/$out"; }
        done
        failed=1
        continue
    fi
    # An example whose answer is the web server's error page went wrong, whatever its status.
    if grep -q "<TITLE>VEK.Net</TITLE>" "$folder/.log" $( [ "$kind" = console ] && echo "$folder"/.out.*); then
        echo "FAILED    $title: the web server answered its error page"
        grep -h -o "size=6>[^<]*" "$folder/.log" "$folder"/.out.* 2>/dev/null | sed 's/^size=6>/    /'
        failed=1
        continue
    fi
    if [ "$kind" = console ]; then
        for n in $(seq "$commands"); do
            if ! diff -u "$folder/.want.$n" "$folder/.out.$n" > "$folder/.diff"; then
                echo "FAILED    $title: command $n printed other lines than the document shows"
                sed 's/^/    /' "$folder/.diff"
                failed=1
                continue 2
            fi
        done
    fi
    echo "ran       $title"
done
echo "$name: $ran blocks ran"
exit $failed
