# Shared build settings, sourced by the other scripts.
QO_ROOT="$(cd "$(dirname "$0")/.." && pwd)"
QO_BUILD="${QO_BUILD:-$QO_ROOT/build}"
QO_JOBS="${QO_JOBS:-$(nproc)}"
export CCACHE_BASEDIR="$QO_ROOT" CCACHE_NOHASHDIR=1
# The product's version: project() in CMakeLists.txt is its one definition.
qo_version() {
    sed -n 's/^project(QoLimiter VERSION \([0-9][0-9.]*\).*/\1/p' "$QO_ROOT/CMakeLists.txt"
}
qo_configure() {
    cmake -S "$QO_ROOT" -B "$QO_BUILD" -DCMAKE_BUILD_TYPE=Release "$@"
}
qo_build() {
    qo_configure "$@"
    cmake --build "$QO_BUILD" -j "$QO_JOBS"
}
# Runs a command on a virtual display of the given size and returns the command's own status.
# xvfb-run's status alone misleads: it also fails when the display server has already gone by the
# time it stops it, after the command itself succeeded. -noreset keeps the server from resetting
# (and rebuilding its keyboard map) each time its last client leaves.
#   qo_with_display WIDTHxHEIGHT command [argument ...]
qo_with_display() {
    _qo_size="$1"
    shift
    _qo_status_file="$(mktemp)"
    _qo_server=0
    xvfb-run -a -s "-screen 0 ${_qo_size}x24 -noreset" sh -c '"$@"; echo $? >"$0"' "$_qo_status_file" "$@" ||
        _qo_server=$?
    _qo_status="$(cat "$_qo_status_file")"
    rm -f "$_qo_status_file"
    if [ -z "$_qo_status" ]; then
        echo "the command did not run on the virtual display (xvfb-run status $_qo_server)" >&2
        return 1
    fi
    if [ "$_qo_server" -ne 0 ] && [ "$_qo_status" -eq 0 ]; then
        echo "note: the virtual display ended badly (xvfb-run status $_qo_server); the command succeeded" >&2
    fi
    return "$_qo_status"
}
# Runs the build's tests once on a virtual display, in the current folder (a build tree). A
# failure is a fault, not bad luck: every failed test is named, and only tests labelled `display`
# (their windows share the one virtual display, where a busy server can fail them) get a second
# run, of the failed tests alone. Any other failed test, or a display test that fails twice,
# fails the run.
#   qo_ctest_once WIDTHxHEIGHT [ctest argument ...]
qo_ctest_once() {
    _qo_screen="$1"
    shift
    _qo_failed=Testing/Temporary/LastTestsFailed.log
    rm -f "$_qo_failed"
    if qo_with_display "$_qo_screen" ctest --output-on-failure "$@"; then
        return 0
    fi
    if [ ! -s "$_qo_failed" ]; then
        echo "ctest failed without naming a failed test" >&2
        return 1
    fi
    # ctest -N lists "  Test  #12: Name"; the failures are "12:Name".
    _qo_display="$(ctest -N -L display | sed -n 's/^ *Test *#[0-9]*: //p')"
    _qo_faults=0
    while IFS=: read -r _qo_number _qo_name || [ -n "$_qo_name" ]; do
        echo "needed a second run: $_qo_name"
        if ! printf '%s\n' "$_qo_display" | grep -Fxq -- "$_qo_name"; then
            echo "not a test on the virtual display, so a fault: $_qo_name" >&2
            _qo_faults=1
        fi
    done <"$_qo_failed"
    if [ "$_qo_faults" -ne 0 ]; then
        return 1
    fi
    qo_with_display "$_qo_screen" ctest --output-on-failure --rerun-failed "$@"
}
