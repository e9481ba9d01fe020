#!/bin/sh
# The installer under Wine: msiexec /i puts the program, its Start-menu
# shortcut and its entry among the installed programs in place, msiexec /x
# takes every one of them away again.
#   msi_test.sh PREFIX MSI VERSION
set -eu
export WINEPREFIX="$1" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
msi=$2
version=$3
drive="$WINEPREFIX/drive_c"
program="$drive/Program Files/Kestrum"
uninstall='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall'
# What Wine starts outlives this script, and must not hold the output that
# ctest waits on: Wine writes only into files here.
log=$(mktemp)
listing=$(mktemp)
trap 'rm -f "$log" "$listing"' EXIT
fail() { echo "msi_test: $*" >&2; cat "$log" >&2; exit 1; }
shortcuts() { find "$drive" -iname 'Kestrum.lnk' -path '*Start Menu*'; }
entry() {
  wine reg query "$uninstall" /s </dev/null >"$listing" 2>>"$log"
  tr -d '\r' <"$listing"
}

wine msiexec /i "$msi" /qn </dev/null >>"$log" 2>&1 || fail "msiexec /i failed"
for file in kestrum.exe README.txt LICENSE.txt; do
  [ -f "$program/$file" ] || fail "$file is not installed"
done
[ -n "$(shortcuts)" ] || fail "no Start-menu shortcut"
entry | grep -q "DisplayName *REG_SZ *Kestrum$" || fail "no entry among the installed programs"
entry | grep -q "DisplayVersion *REG_SZ *$version$" || fail "the entry has no version $version"
entry | grep -q "Publisher *REG_SZ *Oru$" || fail "the entry names no publisher"

wine msiexec /x "$msi" /qn </dev/null >>"$log" 2>&1 || fail "msiexec /x failed"
[ ! -e "$program" ] || fail "the program's folder is left: $(ls "$program")"
[ -z "$(shortcuts)" ] || fail "the shortcut is left: $(shortcuts)"
! entry | grep -q "DisplayName *REG_SZ *Kestrum$" || fail "the entry is left"
