#!/bin/sh
# Builds the tests twice more with clang: once with AddressSanitizer and UndefinedBehaviorSanitizer
# (the tree that also builds the fuzz targets, see scripts/fuzz.sh) and once with ThreadSanitizer.
# Runs the unit tests of every layer (core, GUI, plug-in, tools) and the concurrency tests under the
# first and the concurrency tests under the second, and under both the strict host's lifecycle
# battery, where the built VST3 and LV2 modules (instrumented too) are loaded, run on several
# threads at once, and come and go. Any sanitizer report fails the run.
set -eu
. "$(dirname "$0")/env.sh"
"$QO_ROOT/scripts/install-deps.sh" clang libclang-rt-14-dev

QO_BUILD_ASAN="${QO_BUILD_ASAN:-$QO_ROOT/build-asan}"
QO_BUILD_TSAN="${QO_BUILD_TSAN:-$QO_ROOT/build-tsan}"
SUPPRESSIONS="$QO_ROOT/tests/sanitizers"

# Sanitizer trees: -O1 keeps reports exact and the compile of JUCE quick; JUCE adds -O3 only to
# Release builds. Warnings are the main build's business, where they are errors.
sanitizer_tree() {
    CC=clang CXX=clang++ cmake -S "$QO_ROOT" -B "$1" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -DNDEBUG" \
        -DQO_WERROR=OFF -DQO_BUILD_BENCHMARKS=OFF "$2" "$3"
}

export ASAN_OPTIONS="detect_leaks=1:detect_stack_use_after_return=1:strict_string_checks=1"
export LSAN_OPTIONS="suppressions=$SUPPRESSIONS/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$SUPPRESSIONS/tsan.supp"

sanitizer_tree "$QO_BUILD_ASAN" "-DQO_SANITIZE=address;undefined" -DQO_BUILD_TOOLS=ON
cmake --build "$QO_BUILD_ASAN" -j "$QO_JOBS" --target qo_core_tests qo_gui_tests qo_plugin_tests qo_tool_tests \
    qo_concurrency_tests qo_host_battery
sanitizer_tree "$QO_BUILD_TSAN" -DQO_SANITIZE=thread -DQO_BUILD_TOOLS=OFF
cmake --build "$QO_BUILD_TSAN" -j "$QO_JOBS" --target qo_concurrency_tests qo_host_battery

run() {
    echo "== $*"
    "$@"
}
# The GUI tests and the editor's draw into windows on a virtual display, as in the main run; the
# other programs need none.
run_on_display() {
    echo "== $* (on a virtual display)"
    qo_with_display 1600x1200 "$@"
}
run "$QO_BUILD_ASAN/tests/qo_core_tests"
run_on_display "$QO_BUILD_ASAN/tests/qo_gui_tests"
run "$QO_BUILD_ASAN/tests/qo_plugin_tests" '--gtest_filter=-EditorTest.*'
run_on_display "$QO_BUILD_ASAN/tests/qo_plugin_tests" '--gtest_filter=EditorTest.*'
run "$QO_BUILD_ASAN/tests/qo_tool_tests"
run_on_display "$QO_BUILD_ASAN/tests/qo_concurrency_tests"
run_on_display "$QO_BUILD_TSAN/tests/qo_concurrency_tests"
run "$QO_BUILD_ASAN/tests/host/qo_host_battery" '--gtest_filter=Formats/LifecycleBattery.*'
run "$QO_BUILD_TSAN/tests/host/qo_host_battery" '--gtest_filter=Formats/LifecycleBattery.*'
