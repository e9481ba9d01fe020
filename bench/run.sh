#!/bin/bash
# Measures the built program on a private X server and prints every figure
# beside its target. Usage: bench/run.sh [BUILD_DIR]; BENCH_RUNS sets the
# number of launches (5 by default).
set -euo pipefail

build_dir=${1:-build}
runs=${BENCH_RUNS:-5}
yardstick=$(command -v xcalc)
work=$(mktemp -d)
xvfb_pid=""

finish() {
    if [ -n "$xvfb_pid" ]; then
        kill "$xvfb_pid" 2>/dev/null || true
        wait "$xvfb_pid" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap finish EXIT

# The server writes its display number once it accepts clients.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do
    [ -s "$work/display" ] && break
    sleep 0.05
done
if [ ! -s "$work/display" ]; then
    echo "bench: Xvfb did not start:" >&2
    cat "$work/xvfb.log" >&2
    exit 1
fi

echo "kestrum: $build_dir/kestrum; yardstick: $yardstick; $(nproc) processors"
DISPLAY=":$(head -n 1 "$work/display")" "$build_dir/bench/x11_bench" "$runs" \
    "$build_dir/kestrum" "$yardstick"
"$build_dir/bench/pass_bench"
