#!/bin/bash
# Runs fuzz targets side by side for SECONDS each, starting from the corpus
# kept in the repository; what they find goes to the build directory.
# Usage: fuzz/run.sh BUILD_DIR SECONDS [TARGET...]
set -uo pipefail

build_dir=$1
seconds=$2
shift 2
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(numbers_fuzz passes_fuzz)
source_dir=$(cd "$(dirname "$0")" && pwd)

pids=()
for target in "${targets[@]}"; do
    found="$build_dir/fuzz/found/$target"
    mkdir -p "$found"
    "$build_dir/fuzz/$target" -max_total_time="$seconds" -print_final_stats=1 \
        -artifact_prefix="$build_dir/fuzz/$target-" "$found" "$source_dir/corpus/$target" \
        >"$build_dir/fuzz/$target.log" 2>&1 &
    pids+=($!)
done

status=0
for i in "${!targets[@]}"; do
    if wait "${pids[$i]}"; then
        echo "${targets[$i]}: $(grep -E '^Done [0-9]+ runs' "$build_dir/fuzz/${targets[$i]}.log")"
    else
        status=1
        echo "${targets[$i]} failed; its log, $build_dir/fuzz/${targets[$i]}.log, ends:"
        tail -n 40 "$build_dir/fuzz/${targets[$i]}.log"
    fi
done
exit $status
