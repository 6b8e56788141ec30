#!/bin/sh
# Runs every fuzz target for a bounded time, from its seed corpus in tests/fuzz/corpus/<target>.
#   scripts/fuzz.sh [seconds per target] [target ...]
# Targets: state, preset, value_text, layout, render_input. Without a time each runs for 60 seconds; give a
# longer one to search longer (for example scripts/fuzz.sh 3600 preset). The inputs found on the way
# are kept in $QO_BUILD_ASAN/fuzz/corpus/<target>, so a later run goes on from there. A crash,
# leak, hang (an input taking over 10 s), running out of memory or any sanitizer report stops the
# target, writes the input to $QO_BUILD_ASAN/fuzz/artifacts/<target>/ and fails the run; replay it
# with: $QO_BUILD_ASAN/tests/fuzz/qo_fuzz_<target> <input file>
set -eu
. "$(dirname "$0")/env.sh"
"$QO_ROOT/scripts/install-deps.sh" clang libclang-rt-14-dev

SECONDS_EACH="${1:-60}"
[ $# -gt 0 ] && shift
TARGETS="${*:-state preset value_text layout render_input}"
QO_BUILD_ASAN="${QO_BUILD_ASAN:-$QO_ROOT/build-asan}"

CC=clang CXX=clang++ cmake -S "$QO_ROOT" -B "$QO_BUILD_ASAN" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -DNDEBUG" \
    -DQO_WERROR=OFF -DQO_BUILD_BENCHMARKS=OFF "-DQO_SANITIZE=address;undefined" -DQO_BUILD_TOOLS=ON
for target in $TARGETS; do
    cmake --build "$QO_BUILD_ASAN" -j "$QO_JOBS" --target "qo_fuzz_$target"
done

export ASAN_OPTIONS="detect_leaks=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
failed=""
for target in $TARGETS; do
    corpus="$QO_BUILD_ASAN/fuzz/corpus/$target"
    artifacts="$QO_BUILD_ASAN/fuzz/artifacts/$target/"
    mkdir -p "$corpus" "$artifacts"
    echo "== fuzzing $target for $SECONDS_EACH s"
    # New inputs go to the first folder; the seeds are only read.
    status=0
    qo_with_display 1280x1024 "$QO_BUILD_ASAN/tests/fuzz/qo_fuzz_$target" \
        -max_total_time="$SECONDS_EACH" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
        -artifact_prefix="$artifacts" "$corpus" "$QO_ROOT/tests/fuzz/corpus/$target" || status=$?
    if [ "$status" -ne 0 ]; then
        failed="$failed $target (exit status $status)"
    fi
done
if [ -n "$failed" ]; then
    echo "fuzzing found problems in:$failed (inputs in $QO_BUILD_ASAN/fuzz/artifacts)"
    exit 1
fi
echo "fuzzing: no findings"
