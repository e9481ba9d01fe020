#!/bin/sh
# Installs a built tree into a temporary DESTDIR under two prefixes and checks
# what lands there: the file list, the desktop entry, the AppStream metadata,
# the manual page and the icons; that the help, the manual page and the
# README name the same options and keys; and that the installed program's
# window carries the class and the icon sizes the desktop looks for.
#
# Usage: check_installed_tree.sh BUILD_DIR WORK_DIR SOURCE_DIR
set -eu

build_dir=$1
work_dir=$2
source_dir=$3
. "$(dirname "$0")/checks.sh"

# Fails when the command exits non-zero or says anything at all, since the
# validators report hints and warnings with a zero status.
check_quiet() {
    if ! "$@" >"$work_dir/output" 2>&1 || [ -s "$work_dir/output" ]; then
        fail "$*"
        cat "$work_dir/output" >&2
    fi
}

app_id=org.kestrum.Kestrum
expected_files="bin/kestrum
lib/kestrum/kestrum-a11y.so
lib/kestrum/kestrum-wayland.so
lib/kestrum/kestrum-x11.so
share/applications/$app_id.desktop
share/doc/kestrum/copyright
share/icons/hicolor/128x128/apps/$app_id.png
share/icons/hicolor/16x16/apps/$app_id.png
share/icons/hicolor/22x22/apps/$app_id.png
share/icons/hicolor/24x24/apps/$app_id.png
share/icons/hicolor/256x256/apps/$app_id.png
share/icons/hicolor/32x32/apps/$app_id.png
share/icons/hicolor/48x48/apps/$app_id.png
share/icons/hicolor/64x64/apps/$app_id.png
share/icons/hicolor/scalable/apps/$app_id.svg
share/man/man1/kestrum.1
share/metainfo/$app_id.metainfo.xml"

for prefix in /usr /opt/kestrum; do
    destdir=$work_dir/destdir$(echo "$prefix" | tr / _)
    DESTDIR=$destdir cmake --install "$build_dir" --prefix "$prefix" >"$work_dir/install.log"
    actual_files=$(cd "$destdir$prefix" 2>/dev/null && find . -type f | sed 's|^\./||' | sort) || true
    if [ "$actual_files" != "$expected_files" ]; then
        fail "files installed under DESTDIR $destdir, prefix $prefix:"
        echo "$actual_files" >&2
    fi
    # The program loads each backend from where it was installed; each then
    # finds no display.
    for backend in x11 wayland; do
        output=$(env -u DISPLAY -u WAYLAND_DISPLAY -u XDG_RUNTIME_DIR KESTRUM_BACKEND=$backend \
            "$destdir$prefix/bin/kestrum" 2>&1) || true
        case $output in
            *"backend cannot be loaded"*) fail "under prefix $prefix: $output" ;;
        esac
    done
done
root=$work_dir/destdir_usr/usr

desktop=$root/share/applications/$app_id.desktop
check_quiet desktop-file-validate "$desktop"
icon_name=$(sed -n 's/^Icon=//p' "$desktop")
[ "$icon_name" = "$app_id" ] || fail "desktop entry names icon '$icon_name'"
exec_name=$(sed -n 's/^Exec=//p' "$desktop")
[ -x "$root/bin/$exec_name" ] || fail "desktop entry runs '$exec_name', which is not installed"

# The tree check also finds the desktop entry the metadata launches.
if ! appstreamcli validate --no-net "$root/share/metainfo/$app_id.metainfo.xml" \
        >"$work_dir/output" 2>&1 ||
    ! appstreamcli validate-tree --no-net "$root" >>"$work_dir/output" 2>&1; then
    fail "appstreamcli validate"
    cat "$work_dir/output" >&2
fi

LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$root/share/man/man1/kestrum.1" \
    >"$work_dir/manual.txt" 2>"$work_dir/output" || fail "man exits with $?"
if [ -s "$work_dir/output" ]; then
    fail "man --warnings on the manual page:"
    cat "$work_dir/output" >&2
fi
for section in NAME SYNOPSIS DESCRIPTION OPTIONS KEYS 'EXIT STATUS'; do
    grep -q "^$section\$" "$work_dir/manual.txt" || fail "manual page lacks section $section"
done

# Each line of the help that names options or keys ("  Shift+Tab, Up   select
# ..."): every name on it is in the manual's OPTIONS and KEYS and in the
# README's keys table and command line.
env -u DISPLAY -u WAYLAND_DISPLAY "$root/bin/kestrum" --help >"$work_dir/help.txt" ||
    fail "kestrum --help exits with $?"
sed -n '/^OPTIONS$/,/^EXIT STATUS$/p' "$work_dir/manual.txt" >"$work_dir/manual_keys.txt"
sed -n '/^## Keys and mouse$/,/^## How entries are read$/p' "$source_dir/README.md" \
    >"$work_dir/readme_keys.txt"
sed -n 's/^  \([^ ].*[^ ]\)  .*/\1/p' "$work_dir/help.txt" | sed 's/, /\n/g' >"$work_dir/help_names.txt"
[ "$(wc -l <"$work_dir/help_names.txt")" -ge 10 ] || fail "the help names too few options and keys"
while IFS= read -r name; do
    grep -qF -- "$name" "$work_dir/manual_keys.txt" || fail "the manual page does not name $name"
    grep -qF -- "$name" "$work_dir/readme_keys.txt" || fail "the README does not name $name"
done <"$work_dir/help_names.txt"

# Each range of scales the manual states (a whole number or factor "from A
# to B" in a sentence about the scale) is the one --scale takes: both ends
# accepted, one beyond either refused as a usage error (status 2; without a
# display an accepted scale ends with 1).
scale_status() {
    env -u DISPLAY -u WAYLAND_DISPLAY -u XDG_RUNTIME_DIR "$root/bin/kestrum" --scale "$1" \
        >/dev/null 2>&1 && echo 0 || echo $?
}
tr '\n' ' ' <"$work_dir/manual.txt" | tr -s ' ' |
    grep -oiE '(scale|factor)[^.]*whole (number|factor) from [0-9]+ to [0-9]+' |
    sed 's/.* from //' | sort -u \
    >"$work_dir/scale_ranges.txt" || true
[ -s "$work_dir/scale_ranges.txt" ] || fail "the manual page states no range of scales"
while read -r lowest _ highest; do
    for scale in "$lowest" "$highest"; do
        [ "$(scale_status "$scale")" != 2 ] ||
            fail "the manual page gives scales from $lowest to $highest; --scale $scale is refused"
    done
    for scale in $((lowest - 1)) $((highest + 1)); do
        [ "$(scale_status "$scale")" = 2 ] ||
            fail "the manual page gives scales from $lowest to $highest; --scale $scale is taken"
    done
done <"$work_dir/scale_ranges.txt"

for size in 16 22 24 32 48 64 128 256; do
    png=$root/share/icons/hicolor/${size}x$size/apps/$app_id.png
    description=$(file -b "$png")
    case $description in
        "PNG image data, $size x $size,"*) ;;
        *) fail "file says the $size-pixel icon is: $description" ;;
    esac
    # A decoder's view: every chunk's CRC, the zlib stream with its Adler-32,
    # and rows of palette indices that the palette covers, transparent at the
    # corners and opaque in the middle.
    /usr/bin/python3 - "$png" "$size" <<'PYTHON' || fail "the $size-pixel icon does not decode"
import struct, sys, zlib

data = open(sys.argv[1], "rb").read()
size = int(sys.argv[2])
assert data[:8] == b"\x89PNG\r\n\x1a\n", "signature"
chunks = {}
at = 8
while at < len(data):
    (length,) = struct.unpack(">I", data[at:at + 4])
    kind = data[at + 4:at + 8]
    body = data[at + 8:at + 8 + length]
    (crc,) = struct.unpack(">I", data[at + 8 + length:at + 12 + length])
    assert zlib.crc32(kind + body) == crc, "CRC of %r" % kind
    chunks.setdefault(kind, b"")
    chunks[kind] += body
    at += 12 + length
    if kind == b"IEND":
        break
assert at == len(data), "bytes after IEND"
width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", chunks[b"IHDR"])
assert (width, height, depth, colour, interlace) == (size, size, 8, 3, 0), "header"
palette_size = len(chunks[b"PLTE"]) // 3
alpha = chunks[b"tRNS"]
rows = zlib.decompress(chunks[b"IDAT"])
assert len(rows) == size * (size + 1), "image size"
def opaque(x, y):
    index = rows[y * (size + 1) + 1 + x]
    return index >= len(alpha) or alpha[index] == 255
for y in range(size):
    row = rows[y * (size + 1):(y + 1) * (size + 1)]
    assert row[0] == 0, "filter type of row %d" % y
    for index in row[1:]:
        assert index < palette_size, "index %d outside the palette" % index
last = size - 1
assert not any(opaque(x, y) for x in (0, last) for y in (0, last)), "an opaque corner"
assert opaque(size // 2, size // 2), "a transparent middle"
PYTHON
done
svg=$root/share/icons/hicolor/scalable/apps/$app_id.svg
if rsvg-convert --width 256 --height 256 "$svg" >"$work_dir/scalable.png" 2>"$work_dir/output" &&
    [ ! -s "$work_dir/output" ]; then
    case $(file -b "$work_dir/scalable.png") in
        "PNG image data, 256 x 256,"*) ;;
        *) fail "the scalable icon renders as: $(file -b "$work_dir/scalable.png")" ;;
    esac
else
    fail "rsvg-convert cannot render the scalable icon"
    cat "$work_dir/output" >&2
fi

# The installed program on a server of its own: its window's WM_CLASS names
# the desktop entry, as the entry's StartupWMClass does, and its icon comes
# in several sizes.
desktop_id=$(basename "$desktop" .desktop)
startup_class=$(sed -n 's/^StartupWMClass=//p' "$desktop")
[ "$startup_class" = "$desktop_id" ] ||
    fail "the desktop entry's StartupWMClass is '$startup_class', not '$desktop_id'"
Xvfb -displayfd 3 -nolisten tcp -screen 0 640x480x24 3>"$work_dir/display" 2>"$work_dir/xvfb.log" &
server=$!
waited=0
while [ ! -s "$work_dir/display" ] && [ $waited -lt 100 ]; do
    sleep 0.1
    waited=$((waited + 1))
done
display=:$(cat "$work_dir/display")
DISPLAY=$display "$root/bin/kestrum" >"$work_dir/program.log" 2>&1 &
program=$!
window=""
waited=0
while [ -z "$window" ] && [ $waited -lt 100 ]; do
    sleep 0.1
    waited=$((waited + 1))
    for id in $(DISPLAY=$display xwininfo -root -children 2>/dev/null | sed -n 's/^ *\(0x[0-9a-f]*\) .*/\1/p'); do
        case $(DISPLAY=$display xprop -id "$id" _NET_WM_PID 2>/dev/null) in
            *"= $program") window=$id ;;
        esac
    done
done
if [ -z "$window" ]; then
    fail "the installed program shows no window on $display"
    cat "$work_dir/program.log" >&2
else
    wm_class=$(DISPLAY=$display xprop -id "$window" WM_CLASS)
    [ "$wm_class" = "WM_CLASS(STRING) = \"kestrum\", \"$desktop_id\"" ] ||
        fail "the window's class is not the desktop entry's: $wm_class"
    # _NET_WM_ICON: width, height and that many pixels, for each size in turn.
    icon_sizes=$(DISPLAY=$display xprop -id "$window" -notype -f _NET_WM_ICON 32c _NET_WM_ICON | tr -d ' ' |
        sed 's/^[^=]*=//' | tr ',' '\n' | awk '
            skip > 0 { skip--; next }
            width == "" { width = $1; next }
            { printf "%sx%s ", width, $1; skip = width * $1; width = "" }
            END { if (skip > 0) printf "and %d pixels short", skip }')
    [ "$icon_sizes" = "16x16 32x32 48x48 64x64 " ] ||
        fail "the window's _NET_WM_ICON holds the sizes: $icon_sizes"
fi
kill "$program" 2>/dev/null || true
wait "$program" 2>/dev/null || true
kill "$server" 2>/dev/null || true
wait "$server" 2>/dev/null || true

finish_checks "installed tree"
