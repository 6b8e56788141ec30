#!/bin/sh
# Names the frames of a Windows freeze report that Windows could not name: each stack line of the
# module with an offset ("QoLimiter.vst3  0x... (offset 0x...)", also after an export's name)
# gets the function, file and line from the build's debug information. Usage: symbolise-windows.sh
# LOG [MODULE [DEBUG]]; MODULE defaults to the Windows build's QoLimiter.vst3 and must be the very
# build that wrote the log; DEBUG, its debug information, defaults to the QoLimiter.vst3.debug the
# build keeps beside the bundle (the shipped module has none), else MODULE itself.
set -eu
. "$(dirname "$0")/env.sh"
LOG="${1:?usage: symbolise-windows.sh LOG [MODULE [DEBUG]]}"
WIN_BUILD="${QO_WIN_BUILD:-$QO_ROOT/build-win}"
MODULE="${2:-$WIN_BUILD/plugins/qolimiter/QoLimiter_artefacts/Release/VST3/QoLimiter.vst3/Contents/x86_64-win/QoLimiter.vst3}"
DEBUG="${3:-}"
if [ -z "$DEBUG" ] && [ -z "${2:-}" ]; then
    DEBUG="$WIN_BUILD/plugins/qolimiter/QoLimiter.vst3.debug"
fi
[ -n "$DEBUG" ] && [ -f "$DEBUG" ] || DEBUG="$MODULE"
NAME="$(basename "$MODULE")"
# Offsets count from where Windows loaded the module; the debug information from the base the
# linker chose.
BASE="$(x86_64-w64-mingw32-objdump -p "$MODULE" | awk '$1 == "ImageBase" { print $2 }')"

tr -d '\r' <"$LOG" | while IFS= read -r line; do
    offset="$(printf '%s\n' "$line" | sed -n "s/^.*\]     $NAME  .* (offset \(0x[0-9a-f]*\))$/\1/p")"
    if [ -n "$offset" ]; then
        address="$(printf '0x%x' $((0x$BASE + offset)))"
        where="$(x86_64-w64-mingw32-addr2line -f -C -i -e "$DEBUG" "$address" | paste -s -d ' ' -)"
        printf '%s  = %s\n' "$line" "$where"
    else
        printf '%s\n' "$line"
    fi
done
