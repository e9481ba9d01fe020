#!/bin/sh
# Installs a built tree into a temporary DESTDIR under two prefixes and checks
# what lands there: the file list, the desktop entry, the AppStream metadata,
# the manual page and the icon; and that the help, the manual page and the
# README name the same options and keys.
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
lib/kestrum/kestrum-wayland.so
lib/kestrum/kestrum-x11.so
share/applications/$app_id.desktop
share/doc/kestrum/copyright
share/icons/hicolor/32x32/apps/$app_id.png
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

png=$root/share/icons/hicolor/32x32/apps/$app_id.png
description=$(file -b "$png")
case $description in
    "PNG image data, 32 x 32,"*) ;;
    *) fail "file says the icon is: $description" ;;
esac
# A decoder's view: every chunk's CRC, the zlib stream with its Adler-32, and
# 32 rows of 32 palette indices that the palette covers, some of them opaque.
/usr/bin/python3 - "$png" <<'PYTHON' || fail "the icon does not decode"
import struct, sys, zlib

data = open(sys.argv[1], "rb").read()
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
assert (width, height, depth, colour, interlace) == (32, 32, 8, 3, 0), "header"
palette_size = len(chunks[b"PLTE"]) // 3
alpha = chunks[b"tRNS"]
rows = zlib.decompress(chunks[b"IDAT"])
assert len(rows) == 32 * 33, "image size"
opaque = 0
for y in range(32):
    row = rows[y * 33:(y + 1) * 33]
    assert row[0] == 0, "filter type of row %d" % y
    for index in row[1:]:
        assert index < palette_size, "index %d outside the palette" % index
        opaque += index >= len(alpha) or alpha[index] == 255
assert opaque > 0, "no opaque pixel"
PYTHON

finish_checks "installed tree"
