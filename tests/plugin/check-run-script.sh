#!/usr/bin/env bash
# ./run.sh without a display, as a new user runs it: once the demo session has run, the script
# exits 0 and says where the screenshot (and the report, when there is one) is; when the demo
# fails, the script fails. The installation, the build and the programs are stand-ins here,
# so that only the script itself is under test.
set -euo pipefail
source_dir=$1
sandbox=$(mktemp -d)
trap 'rm -rf "$sandbox"' EXIT

cp "$source_dir/run.sh" "$sandbox/"
mkdir -p "$sandbox/scripts" "$sandbox/build/bin" "$sandbox/stubs"
printf '#!/bin/sh\nexit 0\n' > "$sandbox/scripts/install-deps.sh"
printf '#!/bin/sh\nexit 0\n' > "$sandbox/stubs/cmake"
printf '#!/bin/sh\nmkdir -p "$(dirname "$1")" && : > "$1"\n' > "$sandbox/build/bin/vek-demo-db"
cat > "$sandbox/build/bin/vek-host" <<'HOST'
#!/bin/sh
# The demo session: writes the screenshot into the --demo folder, the report when asked to,
# and prints the paths of what it wrote, as vek-host --demo does; says which locale it got.
echo "locale: LANG=${LANG:-} LC_ALL=${LC_ALL:-} LC_NUMERIC=${LC_NUMERIC:-}"
while [ $# -gt 0 ]; do
    [ "$1" = --demo ] && out=$2
    shift
done
mkdir -p "$out"
printf 'png' > "$out/screen.png"
echo "screen: $(cd "$out" && pwd)/screen.png"
if [ "${STUB_REPORT:-0}" = 1 ]; then
    printf 'pdf' > "$out/report.pdf"
    echo "report: $(cd "$out" && pwd)/report.pdf"
fi
exit "${STUB_STATUS:-0}"
HOST
cat > "$sandbox/build/bin/vek-webserver" <<'SERVER'
#!/bin/sh
# --hash-password: one line out for the line in; otherwise it says where it listens and serves
# until it is stopped.
if [ "$1" = --hash-password ]; then
    read -r line
    echo "$2:hash-of-$line"
    exit 0
fi
echo "listening on 127.0.0.1:1234"
exec sleep 60
SERVER
chmod +x "$sandbox/scripts/install-deps.sh" "$sandbox/stubs/cmake" "$sandbox/build/bin/"*
# The host tells which password it was handed.
sed -i 's|^exit "${STUB_STATUS:-0}"$|echo "host password: ${VEK_PASSWORD:-}"\nexit "${STUB_STATUS:-0}"|' \
    "$sandbox/build/bin/vek-host"

run() {
    (cd "$sandbox" && rm -rf build/demo \
        && env -u DISPLAY -u WAYLAND_DISPLAY PATH="$sandbox/stubs:$PATH" "$@" ./run.sh 2>&1)
}

# ./run.sh --web, with what an earlier run left in build/demo kept.
run_web() {
    (cd "$sandbox" && env -u DISPLAY -u WAYLAND_DISPLAY PATH="$sandbox/stubs:$PATH" "$@" \
        ./run.sh --web 2>&1)
}

fail() { echo "$1" >&2; exit 1; }

if ! output=$(run env STUB_REPORT=0); then
    echo "$output"
    fail "run.sh failed although the demo ran (no report file)"
fi
echo "$output"
grep -q "^screen: $sandbox/build/demo/out/screen.png$" <<<"$output" || fail "no screenshot line"
grep -q "^report:" <<<"$output" && fail "a report line without a report"

output=$(run env STUB_REPORT=1) || fail "run.sh failed although the demo ran"
grep -q "^report: $sandbox/build/demo/out/report.pdf$" <<<"$output" || fail "no report line"

if output=$(run env STUB_STATUS=1); then
    echo "$output"
    fail "run.sh succeeded although the demo failed"
fi
# The locale: Brazilian where the user has none of their own, the user's own otherwise.
for case in "|pt_BR.UTF-8||" "C|pt_BR.UTF-8||" "C.UTF-8|pt_BR.UTF-8||" "en_US.UTF-8|en_US.UTF-8||"; do
    IFS='|' read -r given expected_lang expected_all expected_numeric <<<"$case"
    output=$(run env -u LC_ALL -u LC_NUMERIC -u LC_TIME -u LC_MESSAGES LANG="$given") ||
        fail "run.sh failed with LANG=$given"
    grep -q "^locale: LANG=$expected_lang LC_ALL=$expected_all LC_NUMERIC=$expected_numeric$" \
        <<<"$output" || { echo "$output"; fail "LANG=$given: the host got another locale"; }
done
output=$(run env -u LANG LC_ALL= LC_NUMERIC=de_DE.UTF-8) || fail "run.sh failed with LC_NUMERIC"
grep -q "^locale: LANG= LC_ALL= LC_NUMERIC=de_DE.UTF-8$" <<<"$output" ||
    { echo "$output"; fail "LC_NUMERIC=de_DE.UTF-8 did not win"; }
# --web: a generated password is kept in a file of this user's alone, which the script names;
# the user's own is used as it is and not written anywhere.
output=$(run_web env -u VEK_PASSWORD) || { echo "$output"; fail "run.sh --web failed"; }
password_file="$sandbox/build/demo/vek-webserver.password"
grep -qF "web server user: SYSDBA, password generated, in $password_file (this user's alone)" \
    <<<"$output" || { echo "$output"; fail "run.sh --web did not say where its password is"; }
[ "$(stat -c %a "$password_file")" = 600 ] || fail "the password file is readable by others"
grep -qxF "host password: $(cat "$password_file")" <<<"$output" ||
    { echo "$output"; fail "the host got another password than the file's"; }
output=$(run_web env VEK_PASSWORD='a senha minha') || fail "run.sh --web failed"
grep -qF "web server user: SYSDBA, password yours, from VEK_PASSWORD" <<<"$output" ||
    { echo "$output"; fail "run.sh --web did not say the password is the user's"; }
grep -qxF "host password: a senha minha" <<<"$output" || fail "the host did not get the user's password"
[ ! -e "$password_file" ] || fail "the user's password was written to a file"
echo "run.sh: 0 after the demo, non-zero after a failed demo; the locale as expected; --web names its password"
