#!/bin/sh
# The main job: installs what the build needs, builds QoLimiter, installs the VST3 and LV2
# plug-ins for the current user and renders the built-in demo through the limiter.
# QO_DEMO_DIR chooses the demo's folder (default ~/QoLimiter-demo); VST3_DIR and LV2_DIR the
# plug-in folders (default ~/.vst3 and ~/.lv2). The VST3's factory presets go where VST3 hosts
# look for a user's presets, VST3_DIR/presets/qosound/QoLimiter.
set -eu
. "$(dirname "$0")/env.sh"
"$QO_ROOT/scripts/install-deps.sh"
# Only what this job uses: the plug-in formats, the renderer and the snapshot tool. The tree is
# configured as the test command configures it, so a later test run compiles none of this again.
qo_configure
cmake --build "$QO_BUILD" -j "$QO_JOBS" --target QoLimiter_All QoLimiter_LV2 qolimiter qolimiter-snapshot

ARTEFACTS="$QO_BUILD/plugins/qolimiter/QoLimiter_artefacts/Release"
VST3_DIR="${VST3_DIR:-$HOME/.vst3}"
LV2_DIR="${LV2_DIR:-$HOME/.lv2}"
DEMO_DIR="${QO_DEMO_DIR:-$HOME/QoLimiter-demo}"

# Copies a bundle beside its destination first, so a failed copy never leaves half a plug-in.
install_bundle() {
    mkdir -p "$2"
    rm -rf "$2/.$(basename "$1").new"
    cp -R "$1" "$2/.$(basename "$1").new"
    rm -rf "${2:?}/$(basename "$1")"
    mv "$2/.$(basename "$1").new" "$2/$(basename "$1")"
}
# Each factory preset replaces its older copy; presets a host saved beside them stay.
install_presets() {
    mkdir -p "$2"
    for preset in "$1"/*.vstpreset; do
        name="$(basename "$preset")"
        cp "$preset" "$2/.$name.new"
        mv "$2/.$name.new" "$2/$name"
    done
}
install_bundle "$ARTEFACTS/VST3/QoLimiter.vst3" "$VST3_DIR"
install_presets "$ARTEFACTS/VST3 Presets/qosound/QoLimiter" "$VST3_DIR/presets/qosound/QoLimiter"
install_bundle "$ARTEFACTS/LV2/QoLimiter.lv2" "$LV2_DIR"

mkdir -p "$DEMO_DIR"
"$QO_BUILD/tools/qolimiter" demo "$DEMO_DIR/qolimiter-demo.wav"

echo
echo "Plug-ins installed:"
echo "  VST3        $VST3_DIR/QoLimiter.vst3"
echo "  VST3 presets $VST3_DIR/presets/qosound/QoLimiter"
echo "  LV2         $LV2_DIR/QoLimiter.lv2"
echo "  Standalone  $ARTEFACTS/Standalone/QoLimiter"
echo "Command-line renderer: $QO_BUILD/tools/qolimiter (qolimiter help lists its options; try"
echo "  qolimiter render \"$DEMO_DIR/qolimiter-demo-input.wav\" loud.wav --preset \"Master - Loud\" --plot loud.png)"
echo "Demo files in $DEMO_DIR: the input, the limited output, the report and the plot (listed above)."
