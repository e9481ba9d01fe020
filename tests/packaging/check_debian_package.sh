#!/bin/sh
# Builds the Debian package the way `make package` does and checks it: its
# file list, the dependencies found by dpkg-shlibdeps, the hardening of the
# executable and lintian's verdict.
#
# Usage: check_debian_package.sh SOURCE_DIR WORK_DIR
set -eu

source_dir=$1
work_dir=$2
. "$(dirname "$0")/checks.sh"

if ! "$source_dir/packaging/build-deb.sh" "$source_dir" "$work_dir/build" >"$work_dir/build.log" 2>&1; then
    cat "$work_dir/build.log" >&2
    echo "FAIL: the package does not build" >&2
    exit 1
fi
set -- "$work_dir"/build/kestrum_*.deb
if [ $# -ne 1 ] || [ ! -f "$1" ]; then
    echo "FAIL: expected one package, found: $*" >&2
    exit 1
fi
deb=$1

multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
expected_files="./usr/bin/kestrum
./usr/lib/$multiarch/kestrum/kestrum-a11y.so
./usr/lib/$multiarch/kestrum/kestrum-wayland.so
./usr/lib/$multiarch/kestrum/kestrum-x11.so
./usr/share/applications/org.kestrum.Kestrum.desktop
./usr/share/doc/kestrum/changelog.Debian.gz
./usr/share/doc/kestrum/copyright
./usr/share/icons/hicolor/128x128/apps/org.kestrum.Kestrum.png
./usr/share/icons/hicolor/16x16/apps/org.kestrum.Kestrum.png
./usr/share/icons/hicolor/22x22/apps/org.kestrum.Kestrum.png
./usr/share/icons/hicolor/24x24/apps/org.kestrum.Kestrum.png
./usr/share/icons/hicolor/256x256/apps/org.kestrum.Kestrum.png
./usr/share/icons/hicolor/32x32/apps/org.kestrum.Kestrum.png
./usr/share/icons/hicolor/48x48/apps/org.kestrum.Kestrum.png
./usr/share/icons/hicolor/64x64/apps/org.kestrum.Kestrum.png
./usr/share/icons/hicolor/scalable/apps/org.kestrum.Kestrum.svg
./usr/share/lintian/overrides/kestrum
./usr/share/man/man1/kestrum.1.gz
./usr/share/metainfo/org.kestrum.Kestrum.metainfo.xml"
# Regular files only: their lines start with "-", directories with "d".
actual_files=$(dpkg-deb -c "$deb" | awk '/^-/ { print $6 }' | sort)
if [ "$actual_files" != "$expected_files" ]; then
    fail "files in the package:"
    echo "$actual_files" >&2
fi

depends=$(dpkg-deb -f "$deb" Depends)
for library in libx11-6 libxkbcommon0 libwayland-client0 libwayland-cursor0 libsystemd0; do
    case $depends in
        *"$library"*) ;;
        *) fail "Depends lacks $library: $depends" ;;
    esac
done
for library in libsdl2 libegl1 libdecor libcairo; do
    case $depends in
        *"$library"*) fail "Depends names $library, which nothing loads: $depends" ;;
    esac
done

# Lintian tells fortification and immediate binding only as information.
lintian --display-info "$deb" >"$work_dir/lintian.txt" 2>"$work_dir/lintian.err" ||
    fail "lintian exits with $?"
if grep -E '^[EW]: |hardening-' "$work_dir/lintian.txt" >&2; then
    fail "lintian reports the lines above"
fi
if grep -v 'running with root privileges' "$work_dir/lintian.err" >&2; then
    fail "lintian complains on standard error"
fi

finish_checks "Debian package"
