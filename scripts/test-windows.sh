#!/bin/sh
# Builds the Windows VST3 and its test programs (scripts/build-windows.sh) and runs the tests
# under Wine: headless, in a Wine prefix of the build's own (build-win/wine); then builds the
# installer and checks it there (scripts/test-packages.sh windows).
set -eu
. "$(dirname "$0")/env.sh"
QO_WIN_BUILD="${QO_WIN_BUILD:-$QO_ROOT/build-win}"
export QO_WIN_BUILD
"$QO_ROOT/scripts/build-windows.sh"

# No display, no Mono or Gecko installers, no menu entries for the desktop (the tests set the
# prefix, the display and the debug output themselves too: tests/CMakeLists.txt).
export WINEPREFIX="$QO_WIN_BUILD/wine" WINEARCH=win64 WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
unset DISPLAY WAYLAND_DISPLAY
if [ ! -f "$WINEPREFIX/system.reg" ]; then
    echo "Creating the Wine prefix $WINEPREFIX"
    wineboot --init >/dev/null 2>&1
    wineserver --wait
fi
# Wine links the user's folders (Desktop, Documents, ...) to the home folder; the tests must
# neither write there nor walk into it, so they become plain folders of the prefix.
find "$WINEPREFIX/drive_c/users" -type l -exec sh -c 'rm "$1" && mkdir "$1"' _ {} \;

# One Wine server for the whole run, so each test program starts at once (one may be running
# for the prefix already). Its background services start here, outside ctest: started by the first
# test they would hold ctest's output pipe open for as long as the server lives.
wineserver --persistent >/dev/null 2>&1 </dev/null || true
wine cmd /c exit >/dev/null 2>&1 </dev/null
trap 'wineserver --kill' EXIT
(cd "$QO_WIN_BUILD" && ctest --output-on-failure)
"$QO_ROOT/scripts/validate.sh" windows
# The installer, in the same prefix and server.
"$QO_ROOT/scripts/test-packages.sh" windows
