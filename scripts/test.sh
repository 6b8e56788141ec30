#!/bin/sh
# Builds everything and runs the whole test suite: the Linux build's tests (unit, GUI, host and
# the strict host's battery) and the standard plug-in validators (where the machine has them), the
# Linux packages, the sanitizer builds with the bounded fuzz runs, and the Windows build's tests,
# validator and installer under Wine. QO_QUICK=1 runs the first two parts only, for a quick check
# while working.
set -eu
. "$(dirname "$0")/env.sh"
started=$(date +%s)
stage() {
    echo "== $1 ($(($(date +%s) - started)) s into the run)"
}

stage "Linux build and tests"
"$QO_ROOT/scripts/install-deps.sh" clang-format
# The tree is formatted by its .clang-format; a file that is not fails the run before any build.
if ! (cd "$QO_ROOT" && git ls-files -z '*.cpp' '*.h' '*.c' | xargs -0 clang-format --dry-run --Werror); then
    echo "the files above differ from .clang-format: run clang-format -i on them" >&2
    exit 1
fi
qo_build
# Every flag settles in the first configure: configuring and building again compiles nothing.
if qo_configure >/dev/null && cmake --build "$QO_BUILD" -j "$QO_JOBS" | grep -E '^\[ *[0-9]+%\] Building'; then
    echo "a second configure and build compiled the objects above again" >&2
    exit 1
fi
# The editor tests need a display; a virtual one is started for the run. Only a failed test on
# that display gets a second run, and every test that needed one is named.
(cd "$QO_BUILD" && qo_ctest_once 1600x1200 -j "$QO_JOBS")
stage "Plug-in validators on the Linux VST3"
"$QO_ROOT/scripts/validate.sh" linux
[ "${QO_QUICK:-0}" = 1 ] && exit 0

stage "Linux packages"
"$QO_ROOT/scripts/test-packages.sh" linux
stage "Sanitizer builds and tests"
"$QO_ROOT/scripts/test-sanitizers.sh"
stage "Fuzzing"
"$QO_ROOT/scripts/fuzz.sh" "${QO_FUZZ_SECONDS:-60}"
stage "Windows build and tests under Wine"
"$QO_ROOT/scripts/test-windows.sh"
stage "All tests passed"
