#!/bin/sh
# The Wine the end-to-end tests share: a prefix made once per build tree,
# asking to download nothing, and one wineserver kept for the whole run, so
# that each program starts warm.
#   wine_server.sh start PREFIX   makes the prefix if need be, starts the server
#   wine_server.sh stop PREFIX    ends the server and every Wine process in it
set -eu
verb=$1
export WINEPREFIX="$2" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
# What Wine starts outlives this script, and must not hold the output that
# ctest waits on.
log="$WINEPREFIX.log"
case $verb in
  start)
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
      wineboot -i </dev/null >"$log" 2>&1
      wineserver -w
    fi
    wineserver -p </dev/null >>"$log" 2>&1
    ;;
  stop)
    wineserver -k </dev/null >>"$log" 2>&1 || true
    ;;
esac
