#!/usr/bin/env bash
# Builds the fuzz targets of fuzz/ with clang (libFuzzer, ASan, UBSan) in build-fuzz/ and runs
# each for SECONDS (default 60), all at once. Fails when a target crashes, hangs (10 s on one
# input), leaks or trips a sanitizer; the input that did it is left in build-fuzz/crashes/.
#   scripts/run-fuzz.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
build=build-fuzz
targets=(fuzz_binary_packet fuzz_xml_packet fuzz_decompress_load fuzz_journal fuzz_packet_tool
    fuzz_form_body fuzz_request_gate fuzz_server_config fuzz_users_file fuzz_settings_file
    fuzz_error_page)

cmake -S fuzz -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$build" -j "$(nproc)"
"$build/fuzz_seeds" "$build/corpus"
mkdir -p "$build/crashes"

pids=()
for target in "${targets[@]}"; do
    mkdir -p "$build/corpus/$target" # a target without seeds starts from nothing
    ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
        "$build/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -print_final_stats=1 -artifact_prefix="$build/crashes/$target-" \
        "$build/corpus/$target" >"$build/$target.log" 2>&1 &
    pids+=($!)
done

status=0
for i in "${!targets[@]}"; do
    if wait "${pids[$i]}"; then
        echo "fuzz: ${targets[$i]}: $(grep -E 'stat::number_of_executed_units' "$build/${targets[$i]}.log" | awk '{print $2}') runs, no failure"
    else
        echo "fuzz: ${targets[$i]} FAILED; the end of $build/${targets[$i]}.log:" >&2
        tail -n 40 "$build/${targets[$i]}.log" >&2
        status=1
    fi
done
exit $status
