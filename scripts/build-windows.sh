#!/bin/sh
# Cross-builds the Windows VST3 (64-bit) with Debian's MinGW-w64 compiler: installs the Debian
# packages it needs, builds the Windows libraries JUCE and the tests link (libpng and libjpeg from
# Debian's own sources, GoogleTest from Debian's googletest package) once into a cache, then the
# plug-in and its Windows tests into build-win/. Arguments go to the build (e.g. a target).
# QO_WIN_BUILD chooses the build folder, QO_WIN_CACHE the libraries' cache
# (default ~/.cache/qolimiter-win), QO_DEBIAN_MIRROR and QO_DEBIAN_SECURITY_MIRROR the mirrors the
# library sources come from.
set -eu
. "$(dirname "$0")/env.sh"
QO_WIN_BUILD="${QO_WIN_BUILD:-$QO_ROOT/build-win}"
QO_WIN_CACHE="${QO_WIN_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/qolimiter-win}"
QO_DEBIAN_MIRROR="${QO_DEBIAN_MIRROR:-http://deb.debian.org/debian}"
QO_DEBIAN_SECURITY_MIRROR="${QO_DEBIAN_SECURITY_MIRROR:-http://deb.debian.org/debian-security}"
TOOLCHAIN="$QO_ROOT/cmake/MingwToolchain.cmake"
PREFIX="$QO_WIN_CACHE/prefix"

"$QO_ROOT/scripts/install-deps.sh" juce-modules-source cmake make pkg-config ccache fonts-inter dpkg-dev \
    g++-mingw-w64-x86-64-posix mingw-w64-tools libz-mingw-w64-dev googletest wine wine64

if command -v ccache >/dev/null; then
    LAUNCHER="-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache"
else
    LAUNCHER=""
fi
COMPILER="$(x86_64-w64-mingw32-g++-posix -dumpfullversion)"

# The version of a Debian package as the build machine's package lists give it.
debian_version() {
    apt-cache policy "$1" | awk '/Candidate:/ { print $2 }'
}

# apt with a private list of Debian's source packages; the machine's own configuration stays as it is.
APT_DIR="$QO_WIN_CACHE/apt"
private_apt() {
    apt-get -o Dir::Etc::SourceList="$APT_DIR/sources.list" -o Dir::Etc::SourceParts=- \
        -o Dir::State::Lists="$APT_DIR/lists" -o Dir::Cache="$APT_DIR/cache" -o Debug::NoLocking=1 \
        -o APT::Sandbox::User=root "$@"
}

# Unpacks a Debian source package into $QO_WIN_CACHE/src: the given version, or else the newest
# the mirrors can deliver.
debian_source() {
    codename="$(. /etc/os-release && echo "$VERSION_CODENAME")"
    mkdir -p "$APT_DIR/lists/partial" "$APT_DIR/cache/archives/partial" "$QO_WIN_CACHE/src"
    keyring=/usr/share/keyrings/debian-archive-keyring.gpg
    {
        echo "deb-src [signed-by=$keyring] $QO_DEBIAN_MIRROR $codename main"
        echo "deb-src [signed-by=$keyring] $QO_DEBIAN_SECURITY_MIRROR $codename-security main"
    } >"$APT_DIR/sources.list"
    private_apt -qq update
    versions="$(apt-cache -o Dir::Etc::SourceList="$APT_DIR/sources.list" -o Dir::Etc::SourceParts=- \
        -o Dir::State::Lists="$APT_DIR/lists" -o Dir::Cache="$APT_DIR/cache" showsrc --only-source "$1" |
        awk '/^Version:/ { print $2 }' | sort -V -r -u)"
    cd "$QO_WIN_CACHE/src"
    for version in "$2" $versions; do
        if private_apt -qq source "$1=$version" >/dev/null 2>&1; then
            cd "$QO_ROOT"
            return
        fi
        echo "$1 $version is not to be had from the mirror"
    done
    exit 1
}

# Builds one library unless the cache holds it for this source version and compiler already.
# Usage: third_party NAME STAMP BUILD_FUNCTION
third_party() {
    stamp="$PREFIX/.stamp-$1"
    if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$2" ]; then
        return
    fi
    echo "Building $1 for Windows ($2)"
    "$3"
    echo "$2" >"$stamp"
}

# Usage: configure_library SOURCE BUILD [CMAKE OPTIONS]
configure_library() {
    source="$1" build="$2"
    shift 2
    cmake -S "$source" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_INSTALL_PREFIX="$PREFIX" $LAUNCHER "$@" >"$build.log" 2>&1 || { cat "$build.log"; exit 1; }
}

build_libjpeg() {
    rm -rf "$QO_WIN_CACHE/src/libjpeg-turbo-"* "$QO_WIN_CACHE/build/libjpeg"
    debian_source libjpeg-turbo "$JPEG_VERSION"
    src="$(ls -d "$QO_WIN_CACHE/src/libjpeg-turbo-"*/ | head -1)"
    # The library alone; JUCE's loader only decodes, so the SIMD code (which needs nasm) is off.
    configure_library "$src" "$QO_WIN_CACHE/build/libjpeg" -DENABLE_SHARED=OFF -DWITH_SIMD=OFF \
        -DWITH_TURBOJPEG=OFF
    cmake --build "$QO_WIN_CACHE/build/libjpeg" -j "$QO_JOBS" --target jpeg-static >/dev/null
    mkdir -p "$PREFIX/lib" "$PREFIX/include"
    cp "$QO_WIN_CACHE/build/libjpeg/libjpeg.a" "$PREFIX/lib/"
    cp "$QO_WIN_CACHE/build/libjpeg/jconfig.h" "$src/jpeglib.h" "$src/jmorecfg.h" "$src/jerror.h" "$PREFIX/include/"
    # JUCE's loader defines JPEG_INTERNALS, which includes the library's internal header too.
    cp "$src/jpegint.h" "$PREFIX/include/"
}

build_libpng() {
    rm -rf "$QO_WIN_CACHE/src/libpng1.6-"* "$QO_WIN_CACHE/build/libpng"
    debian_source libpng1.6 "$PNG_VERSION"
    src="$(ls -d "$QO_WIN_CACHE/src/libpng1.6-"*/ | head -1)"
    configure_library "$src" "$QO_WIN_CACHE/build/libpng" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF \
        -DPNG_EXECUTABLES=OFF -DZLIB_LIBRARY=/usr/x86_64-w64-mingw32/lib/libz.a \
        -DZLIB_INCLUDE_DIR=/usr/x86_64-w64-mingw32/include
    cmake --build "$QO_WIN_CACHE/build/libpng" -j "$QO_JOBS" >/dev/null
    cmake --install "$QO_WIN_CACHE/build/libpng" >/dev/null
}

build_googletest() {
    rm -rf "$QO_WIN_CACHE/build/googletest"
    configure_library /usr/src/googletest "$QO_WIN_CACHE/build/googletest" -DBUILD_GMOCK=OFF
    cmake --build "$QO_WIN_CACHE/build/googletest" -j "$QO_JOBS" >/dev/null
    cmake --install "$QO_WIN_CACHE/build/googletest" >/dev/null
}

# The same library versions as the Linux build links.
JPEG_VERSION="$(debian_version libjpeg62-turbo-dev)"
PNG_VERSION="$(debian_version libpng-dev)"
GTEST_VERSION="$(dpkg-query -W -f='${Version}' googletest)"
mkdir -p "$PREFIX" "$QO_WIN_CACHE/build"
third_party libjpeg "$JPEG_VERSION $COMPILER" build_libjpeg
third_party libpng "$PNG_VERSION $COMPILER" build_libpng
third_party googletest "$GTEST_VERSION $COMPILER" build_googletest

cmake -S "$QO_ROOT" -B "$QO_WIN_BUILD" -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" -DCMAKE_BUILD_TYPE=Release \
    -DQO_WIN_DEPS_PREFIX="$PREFIX" $LAUNCHER
cmake --build "$QO_WIN_BUILD" -j "$QO_JOBS" "$@"
echo "Windows VST3: $QO_WIN_BUILD/plugins/qolimiter/QoLimiter_artefacts/Release/VST3/QoLimiter.vst3"
