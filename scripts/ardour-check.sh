#!/bin/sh
# QoLimiter's LV2 in a real DAW: Ardour 7 from Debian, headless, through its Lua session tool with
# the "None (Dummy)" backend (its inputs play a -18 dBFS sine). In a home folder of its own, with
# the built bundle in ~/.lv2, scripts/ardour-session.lua lists the plug-ins, puts QoLimiter on a
# mono and a stereo track, prints the generic controls' defaults, changes them, prints the track
# peaks, saves the session, then reopens it, prints the values again, loads a factory preset and
# bypasses through the "enabled" port. QO_ARDOUR_WORK chooses the scratch folder.
set -eu
. "$(dirname "$0")/env.sh"
"$QO_ROOT/scripts/install-deps.sh" ardour
[ -f "$QO_BUILD/CMakeCache.txt" ] || qo_configure
cmake --build "$QO_BUILD" -j "$QO_JOBS" --target QoLimiter_LV2 >/dev/null
W="${QO_ARDOUR_WORK:-/tmp/qo-ardour}"
rm -rf "$W"
mkdir -p "$W/home/.lv2"
cp -R "$QO_BUILD/plugins/qolimiter/QoLimiter_artefacts/Release/LV2/QoLimiter.lv2" "$W/home/.lv2/"
export HOME="$W/home" QO_SESSION_DIR="$W/session"
QO_LV2_URI=$(grep -m1 -o '^<[^>]*>' "$W/home/.lv2/QoLimiter.lv2/manifest.ttl" | tr -d '<>')
export QO_LV2_URI
for phase in create reopen; do
    ardour7-lua "$QO_ROOT/scripts/ardour-session.lua" "$phase" 2>&1 | grep -v 'call-slot\|call slot\|Reasonable Synth\|Butler'
done
