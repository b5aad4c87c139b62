#!/bin/sh
# wine-run.sh PREFIX PROGRAM.exe [ARGUMENTS...]: runs a Windows program under Debian's 64-bit
# Wine, headless and quiet, in the Wine prefix PREFIX (created on first use, in about ten
# seconds). CTest's emulator for the Windows build (cmake/mingw-w64-x86_64.cmake).
prefix=$1
shift
mkdir -p "$prefix"
WINEPREFIX=$(cd "$prefix" && pwd)
export WINEPREFIX
export WINEDEBUG=-all
# No window system: console programs need none, and Wine must not try to open a display.
unset DISPLAY WAYLAND_DISPLAY
# No desktop integration or Mono/Gecko prompts when the prefix is made.
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml,winemenubuilder.exe=d}"
loader=/usr/lib/wine/wine64
[ -x "$loader" ] || loader=wine64
# A new prefix is made before the program runs, quietly: Wine's own messages about making it
# ("configuration ... has been updated") would otherwise land in the program's standard error.
if [ ! -f "$WINEPREFIX/system.reg" ]; then
    "$loader" wineboot --init >/dev/null 2>&1
    server=/usr/lib/wine/wineserver64
    [ -x "$server" ] || server=wineserver
    "$server" -w >/dev/null 2>&1
fi
exec "$loader" "$@"
