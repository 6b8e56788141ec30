# Shared build settings, sourced by the other scripts.
QO_ROOT="$(cd "$(dirname "$0")/.." && pwd)"
QO_BUILD="${QO_BUILD:-$QO_ROOT/build}"
QO_JOBS="${QO_JOBS:-$(nproc)}"
export CCACHE_BASEDIR="$QO_ROOT" CCACHE_NOHASHDIR=1
qo_build() {
    cmake -S "$QO_ROOT" -B "$QO_BUILD" -DCMAKE_BUILD_TYPE=Release "$@"
    cmake --build "$QO_BUILD" -j "$QO_JOBS"
}
