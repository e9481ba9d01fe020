#!/bin/sh
# Builds the Debian package: a build with Debian's hardening flags (stack
# protector, FORTIFY_SOURCE, read-only relocations, immediate binding) and a
# position-independent executable, then CPack. The package lands in BUILD_DIR.
#
# Usage: build-deb.sh SOURCE_DIR BUILD_DIR
set -eu

if [ $# -ne 2 ]; then
    echo "usage: $0 SOURCE_DIR BUILD_DIR" >&2
    exit 2
fi
source_dir=$(cd "$1" && pwd)
build_dir=$2

export DEB_BUILD_MAINT_OPTIONS=hardening=+all
# From the source directory, so that the file prefix map strips its path.
build_flags() {
    (cd "$source_dir" && dpkg-buildflags --get "$1")
}

# The prefix the package installs to, so that the backend modules go to the
# multiarch library directory. The C flags are those of the Wayland
# protocol code.
cmake -S "$source_dir" -B "$build_dir" -DCMAKE_BUILD_TYPE=None -DKESTRUM_TESTS=OFF \
    -DCMAKE_INSTALL_PREFIX=/usr \
    -DCMAKE_CXX_FLAGS="$(build_flags CPPFLAGS) $(build_flags CXXFLAGS) -fPIE" \
    -DCMAKE_C_FLAGS="$(build_flags CPPFLAGS) $(build_flags CFLAGS)" \
    -DCMAKE_EXE_LINKER_FLAGS="$(build_flags LDFLAGS) -pie" \
    -DCMAKE_MODULE_LINKER_FLAGS="$(build_flags LDFLAGS)"
cmake --build "$build_dir" -j "$(nproc)"
cd "$build_dir" && cpack -G DEB
