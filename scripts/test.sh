#!/bin/sh
# Builds everything and runs the whole test suite.
set -eu
. "$(dirname "$0")/env.sh"
"$QO_ROOT/scripts/install-deps.sh"
qo_build
cd "$QO_BUILD"
# The editor tests need a display; a virtual one is started for the run. A test that the busy
# virtual display failed gets a second run.
xvfb-run -a -s "-screen 0 1600x1200x24" ctest --output-on-failure --repeat until-pass:2 -j "$QO_JOBS"
# The sanitizer builds with the bounded fuzz runs, and the Windows build under Wine, run when asked:
# QO_FULL_CI=1 (see README).
if [ "${QO_FULL_CI:-0}" = 1 ]; then
    "$QO_ROOT/scripts/test-sanitizers.sh" && "$QO_ROOT/scripts/fuzz.sh" "${QO_FUZZ_SECONDS:-60}"
    "$QO_ROOT/scripts/test-windows.sh"
fi
