#!/bin/bash
# Measures the built program on a private X server, beside a floor X client
# of our own, xcalc and a bare 10 ms sleep loop, on a second private X server
# of 3840x2160 at scale 1, at scale 8 and in full screen, and under a private
# headless sway and weston where they can start, and the site KESTRUM_SITE
# names in headless Chromium beside a floor page of our own, and the Windows
# build in KESTRUM_WINDOWS_DIR under Wine on a third private X server with
# openbox, beside a Win32 floor program built with it;
# prints every figure beside its target as met or missed. Usage:
# bench/run.sh [BUILD_DIR]; BENCH_RUNS sets the number of interleaved runs
# (9 by default). Exits non-zero only if something could not be measured.
set -euo pipefail

build_dir=${1:-build}
runs=${BENCH_RUNS:-9}
program=$(realpath "$build_dir/kestrum")
yardstick=$(command -v xcalc)
work=$(mktemp -d)
xvfb_pids=""
sway_pid=""
sway_dir=""
weston_pid=""
weston_dir=""
openbox_pid=""
wine_prefix=""

finish() {
    if [ -n "$wine_prefix" ]; then
        "$(dirname "$0")/../tests/wine/wine_server.sh" stop "$wine_prefix"
    fi
    for pid in $openbox_pid $weston_pid $sway_pid $xvfb_pids; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    rm -rf "$work" ${sway_dir:+"$sway_dir"} ${weston_dir:+"$weston_dir"}
}
trap finish EXIT

# Starts an Xvfb of the given screen size, its display number in
# $work/NAME.display; the server writes it once it accepts clients.
start_xvfb() {
    local name=$1 size=$2
    Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp 3>"$work/$name.display" \
        2>"$work/$name.log" &
    xvfb_pids+=" $!"
    for _ in $(seq 100); do
        [ -s "$work/$name.display" ] && return 0
        sleep 0.05
    done
    echo "bench: Xvfb of $size did not start:" >&2
    cat "$work/$name.log" >&2
    exit 1
}
start_xvfb desktop 1280x1024
start_xvfb large 3840x2160

# sway refuses to run as root: root runs it, and the program beside it, as
# nobody, in a runtime directory of nobody's own.
as_account=()
if [ "$(id -u)" = 0 ]; then
    as_account=(setpriv --reuid=nobody --regid=nogroup --clear-groups --)
fi

# Starts a headless sway with its sockets in $sway_dir, or adds to $skipped
# why none could start.
skipped=""
start_sway() {
    if ! command -v sway >/dev/null; then
        skipped+=" sway: not installed."
        return 1
    fi
    if ! "${as_account[@]}" test -x "$program"; then
        skipped+=" sway: the account it runs as cannot run $program."
        return 1
    fi
    sway_dir=$(mktemp -d /tmp/kestrum-bench-sway-XXXXXX)
    printf 'output HEADLESS-1 resolution 1280x1024\nxwayland disable\n' >"$sway_dir/config"
    if [ "$(id -u)" = 0 ]; then
        chown -R nobody:nogroup "$sway_dir"
    fi
    env -i PATH="$PATH" HOME="$sway_dir" XDG_RUNTIME_DIR="$sway_dir" WLR_BACKENDS=headless \
        WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 \
        "${as_account[@]}" sway -c "$sway_dir/config" >"$work/sway.log" 2>&1 &
    sway_pid=$!
    for _ in $(seq 100); do
        if compgen -G "$sway_dir/wayland-*" >/dev/null && compgen -G "$sway_dir/sway-ipc.*" >/dev/null
        then
            return 0
        fi
        kill -0 "$sway_pid" 2>/dev/null || break
        sleep 0.05
    done
    skipped+=" sway: did not start: $(tail -n 1 "$work/sway.log")."
    return 1
}

# Starts a headless weston with its socket in $weston_dir, or adds to
# $skipped why none could start. It runs as whoever runs this, root
# included, and has no seat.
start_weston() {
    if ! command -v weston >/dev/null; then
        skipped+=" weston: not installed."
        return 1
    fi
    weston_dir=$(mktemp -d /tmp/kestrum-bench-weston-XXXXXX)
    env -i PATH="$PATH" HOME="$weston_dir" XDG_RUNTIME_DIR="$weston_dir" \
        weston --backend=headless-backend.so --use-pixman --socket=wayland-bench --idle-time=0 \
        >"$work/weston.log" 2>&1 &
    weston_pid=$!
    # Its shell's client is started once the socket is there.
    for _ in $(seq 100); do
        if [ -S "$weston_dir/wayland-bench" ] && grep -q 'weston-desktop-shell' "$work/weston.log"
        then
            return 0
        fi
        kill -0 "$weston_pid" 2>/dev/null || break
        sleep 0.05
    done
    skipped+=" weston: did not start: $(tail -n 1 "$work/weston.log")."
    return 1
}

wayland=()
if start_sway; then
    wayland+=("$sway_dir")
fi
if start_weston; then
    wayland+=("$weston_dir")
fi
if [ ${#wayland[@]} -gt 0 ]; then
    wayland=("$(realpath "$build_dir/bench/floor_client")" "${wayland[@]}")
fi

echo "kestrum: $program; yardstick: $yardstick; $(nproc) processors"
[ -z "$skipped" ] || echo "Wayland skipped:$skipped"
status=0
DISPLAY=":$(head -n 1 "$work/desktop.display")" "$build_dir/bench/desktop_bench" "$runs" \
    "$program" "$build_dir/bench/x11_floor" "$yardstick" "$build_dir/bench/sleep_loop" \
    "${wayland[@]}" || status=$?
DISPLAY=":$(head -n 1 "$work/large.display")" "$build_dir/bench/large_screen_bench" "$runs" \
    "$program" || status=$?
echo
"$build_dir/bench/pass_bench" || status=$?
# The site, where make bench built it, in headless Chromium.
if [ -n "${KESTRUM_SITE:-}" ]; then
    KESTRUM_PANEL_PICTURE=$(realpath "$build_dir/tests/panel_picture") \
        node "$(dirname "$0")/web_bench.mjs" "$runs" || status=$?
else
    echo "Web skipped: KESTRUM_SITE names no site (make bench builds it and sets it)."
fi

# The Windows build under Wine, where make bench built it; Wine's managed
# windows take the keyboard through a window manager.
windows_dir=${KESTRUM_WINDOWS_DIR:-}
wine_skipped=""
if [ -z "$windows_dir" ]; then
    wine_skipped="KESTRUM_WINDOWS_DIR names no Windows build (make bench builds one and sets it)."
elif [ ! -f "$windows_dir/kestrum.exe" ] || [ ! -f "$windows_dir/win32_floor.exe" ]; then
    wine_skipped="$windows_dir holds no kestrum.exe and win32_floor.exe."
elif ! command -v wine >/dev/null || ! command -v openbox >/dev/null; then
    wine_skipped="wine or openbox is not installed."
fi
if [ -n "$wine_skipped" ]; then
    echo
    echo "Wine skipped: $wine_skipped"
    exit $status
fi
start_xvfb wine 1280x1024
wine_display=":$(head -n 1 "$work/wine.display")"
DISPLAY=$wine_display openbox --sm-disable >"$work/openbox.log" 2>&1 &
openbox_pid=$!
for _ in $(seq 100); do
    DISPLAY=$wine_display xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q window && break
    sleep 0.05
done
wine_prefix=$(realpath "$windows_dir")/wine-prefix
"$(dirname "$0")/../tests/wine/wine_server.sh" start "$wine_prefix"
DISPLAY=$wine_display "$build_dir/bench/wine_bench" "$runs" "$(command -v wine)" "$wine_prefix" \
    "$(realpath "$windows_dir/kestrum.exe")" "$(realpath "$windows_dir/win32_floor.exe")" ||
    status=$?
exit $status
