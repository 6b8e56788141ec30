#!/bin/sh
# QoLimiter's LV2 in a real DAW: Ardour 7 from Debian, headless, through its Lua session tool with
# the "None (Dummy)" backend (its inputs play a -18 dBFS sine). In a home folder of its own, with
# the built bundle in ~/.lv2, scripts/ardour-session.lua lists the plug-ins, puts QoLimiter on a
# mono and a stereo track, prints the generic controls' defaults, changes them, prints the track
# peaks, saves the session, then reopens it, prints the values again, loads a factory preset and
# bypasses through the "enabled" port. Then scripts/ardour-buffer-sizes.lua records the backend's
# white noise, puts QoLimiter on it (+12 dB, True Peak on) and exports it with buffers of 1024, 256
# and 64 samples: the three masters must be identical. Last, with the VST3 in ~/.vst3 and its
# factory presets in ~/.vst3/presets/qosound/QoLimiter (as scripts/run.sh installs them),
# scripts/ardour-vst3-presets.lua lists the presets Ardour offers for the VST3 and loads one.
# QO_ARDOUR_WORK chooses the scratch folder.
set -eu
. "$(dirname "$0")/env.sh"
"$QO_ROOT/scripts/install-deps.sh" ardour sox
[ -f "$QO_BUILD/CMakeCache.txt" ] || qo_configure
cmake --build "$QO_BUILD" -j "$QO_JOBS" --target QoLimiter_LV2 QoLimiter_VST3 >/dev/null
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

# An export preset of our own: 32-bit float WAV without dither, so that the files hold exactly what
# the master bus played.
PRESET=5a0f3c2e-1b7d-4c55-9e7a-2f0c8d9e4b11
mkdir -p "$HOME/.config/ardour7/export" "$W/export"
printf '%s\n' '<?xml version="1.0" encoding="UTF-8"?>' \
    "<ExportPreset id=\"$PRESET\" name=\"WAV float\">" \
    '  <ExportFormat id="20b4ab09-6452-4cb3-bd66-b921cdbd2942"/>' \
    '  <ExportFilename><Folder relative="1" path="export"/><Field name="label" enabled="1"/></ExportFilename>' \
    '</ExportPreset>' >"$HOME/.config/ardour7/export/float.preset"
export QO_SESSION_DIR="$W/buffers" QO_EXPORT_DIR="$W/export" QO_EXPORT_PRESET="$PRESET"
ardour7-lua "$QO_ROOT/scripts/ardour-buffer-sizes.lua" record 2>&1 | grep -v 'call-slot\|call slot\|Reasonable Synth\|Butler'
for n in 1024 256 64; do
    rm -f "$W/export/"*.wav
    # Ardour 7.3's session tool now and then aborts on its way out after an export, with or without
    # our plug-in in the session; the file it wrote is what counts.
    ardour7-lua "$QO_ROOT/scripts/ardour-buffer-sizes.lua" export "$n" 2>&1 | grep '^-- ' || true
    mv "$W/export/"*.wav "$W/buffer-$n.wav"
done
for n in 256 64; do
    diff=$(sox -m -v 1 "$W/buffer-$n.wav" -v -1 "$W/buffer-1024.wav" -n stats 2>&1 | awk '/Pk lev dB/ {print $4}')
    echo "buffer $n against 1024: largest difference $diff dB"
    [ "$diff" = "-inf" ] || { echo "the export at a buffer of $n samples differs" >&2; exit 1; }
done

# The session tool knows only the VST3s Ardour's scanner has put into its cache (the GUI scans by
# itself when it finds a new one).
ARTEFACTS="$QO_BUILD/plugins/qolimiter/QoLimiter_artefacts/Release"
mkdir -p "$HOME/.vst3/presets/qosound"
# The build's dates: Ardour takes a cache entry only when it is newer than the module.
cp -Rp "$ARTEFACTS/VST3/QoLimiter.vst3" "$HOME/.vst3/"
cp -R "$ARTEFACTS/VST3 Presets/qosound/QoLimiter" "$HOME/.vst3/presets/qosound/"
LD_LIBRARY_PATH=/usr/lib/ardour7 /usr/lib/ardour7/ardour-vst3-scanner -q -f "$HOME/.vst3/QoLimiter.vst3"
QO_VST3_UID=$(sed -n 's/.*<VST3Info uid="\([0-9A-F]*\)".*/\1/p' "$HOME/.cache/ardour7/vst/"*.v3i)
export QO_SESSION_DIR="$W/vst3" QO_VST3_UID
# The session tool reports a failed script, or an Ardour frozen in the load, only in its output.
if ! timeout 120 ardour7-lua "$QO_ROOT/scripts/ardour-vst3-presets.lua" >"$W/vst3.log" 2>&1; then
    cat "$W/vst3.log"
    echo "Ardour's session tool did not finish with the VST3's presets" >&2
    exit 1
fi
grep -v 'call-slot\|call slot\|Reasonable Synth\|Butler' "$W/vst3.log"
if grep -q '^Error' "$W/vst3.log" || ! grep -q '^-- loaded' "$W/vst3.log"; then
    echo "Ardour did not list and load the VST3's presets" >&2
    exit 1
fi
