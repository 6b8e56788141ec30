#!/bin/sh
# Runs the standard VST3 validators on the built plug-in, when this machine has them (the folder
# QO_VALIDATORS, by default ../shared/tools/validators beside the clone; a user's clone has none,
# and the stage says it was skipped):
#   linux    pluginval at strictness 10 (with its editor tests, then in randomised orders over
#            several seeds) and the VST3 SDK's validator, plain and extensive, on the Linux VST3;
#   windows  the SDK's Windows validator, extensive, on the Windows VST3 under Wine (in the Wine
#            prefix and server test-windows.sh has set up).
set -eu
. "$(dirname "$0")/env.sh"
VALIDATORS="${QO_VALIDATORS:-$QO_ROOT/../shared/tools/validators}"
if [ ! -d "$VALIDATORS" ]; then
    echo "validators skipped: no folder $VALIDATORS"
    exit 0
fi
VALIDATORS="$(cd "$VALIDATORS" && pwd)"
SEEDS="${QO_VALIDATOR_SEEDS:-1 2 3 4 5 6 7 8 9 10 11 12}"

case "${1:-linux}" in
linux)
    bundle="$QO_BUILD/plugins/qolimiter/QoLimiter_artefacts/Release/VST3/QoLimiter.vst3"
    echo "pluginval, strictness 10, with the editor"
    qo_with_display 1600x1200 "$VALIDATORS/pluginval" --strictness-level 10 --validate "$bundle"
    for seed in $SEEDS; do
        echo "pluginval, strictness 10, randomised with seed $seed"
        "$VALIDATORS/pluginval" --strictness-level 10 --skip-gui-tests --randomise --random-seed "$seed" \
            --validate "$bundle"
    done
    echo "VST3 SDK validator"
    "$VALIDATORS/validator" "$bundle"
    "$VALIDATORS/validator" -e "$bundle"
    ;;
windows)
    QO_WIN_BUILD="${QO_WIN_BUILD:-$QO_ROOT/build-win}"
    module="$(find "$QO_WIN_BUILD" -path '*/VST3/QoLimiter.vst3/Contents/x86_64-win/QoLimiter.vst3' -type f | head -n 1)"
    if [ -z "$module" ]; then
        echo "no Windows VST3 under $QO_WIN_BUILD" >&2
        exit 1
    fi
    # The bundle is the folder three levels above the module; under Wine / is drive Z:.
    bundle="$(cd "$(dirname "$module")/../.." && pwd)"
    echo "VST3 SDK validator under Wine"
    wine "$VALIDATORS/validator.exe" -e "Z:$(echo "$bundle" | tr / '\\')"
    ;;
*)
    echo "usage: $0 linux|windows" >&2
    exit 2
    ;;
esac
