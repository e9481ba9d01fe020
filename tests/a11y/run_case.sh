#!/bin/sh
# One case of reader_test.py in a D-Bus session of its own, on the display
# its first argument names, with the settings kept in memory rather than
# written to the user's.
set -e
unset WAYLAND_DISPLAY DISPLAY AT_SPI_BUS_ADDRESS
export GSETTINGS_BACKEND=memory KESTRUM_BACKEND="$1" NO_AT_BRIDGE=1
exec timeout 120 dbus-run-session -- /usr/bin/python3 "$(dirname "$0")/reader_test.py" "$@"
