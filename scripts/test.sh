#!/bin/sh
# Builds everything and runs the whole test suite.
set -eu
. "$(dirname "$0")/env.sh"
"$QO_ROOT/scripts/install-deps.sh"
qo_build
cd "$QO_BUILD"
# The editor tests need a display; a virtual one is started for the run.
xvfb-run -a -s "-screen 0 1600x1200x24" ctest --output-on-failure -j "$QO_JOBS"
"$QO_ROOT/scripts/test-sanitizers.sh" && "$QO_ROOT/scripts/fuzz.sh" "${QO_FUZZ_SECONDS:-60}"
# The Windows VST3, cross-built with MinGW-w64, and its tests under Wine.
"$QO_ROOT/scripts/test-windows.sh"
