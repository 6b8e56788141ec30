#!/bin/sh
# Builds the release packages into dist/ (QO_DIST), named by the version (project() in
# CMakeLists.txt): the Windows installer (NSIS), the Linux tarball with its install.sh, and the
# Debian package, which lintian checks. Arguments choose the packages (windows, tarball, deb;
# default all three). Each first builds what it ships, in the trees the other scripts use (build/
# and build-win/, or QO_BUILD and QO_WIN_BUILD).
set -eu
. "$(dirname "$0")/env.sh"
VERSION="$(qo_version)"
DIST="${QO_DIST:-$QO_ROOT/dist}"
QO_WIN_BUILD="${QO_WIN_BUILD:-$QO_ROOT/build-win}"
export QO_WIN_BUILD
PACKAGES="${*:-windows tarball deb}"

ARTEFACTS="$QO_BUILD/plugins/qolimiter/QoLimiter_artefacts/Release"
VST3_BUNDLE="$ARTEFACTS/VST3/QoLimiter.vst3"
# The factory presets, the same bytes for every platform: the Windows installer ships these too.
VST3_PRESETS="$ARTEFACTS/VST3 Presets/qosound/QoLimiter"
# The one place that says which target builds the LV2 bundle, and where.
LV2_TARGET=QoLimiter_LV2
LV2_BUNDLE="${QO_LV2_BUNDLE:-$ARTEFACTS/LV2/QoLimiter.lv2}"
STANDALONE="$ARTEFACTS/Standalone/QoLimiter"
RENDERER="$QO_BUILD/tools/qolimiter"
WIN_BUNDLE="$QO_WIN_BUILD/plugins/qolimiter/QoLimiter_artefacts/Release/VST3/QoLimiter.vst3"
STAGE="$DIST/.stage"
TARBALL_NAME="QoLimiter-$VERSION-linux-x86_64"

for p in $PACKAGES; do
    case "$p" in
    windows | tarball | deb) ;;
    *)
        echo "usage: package.sh [windows] [tarball] [deb]" >&2
        exit 2
        ;;
    esac
done
wants() {
    case " $PACKAGES " in *" $1 "*) return 0 ;; esac
    return 1
}

# File dates come from the last commit, so packaging the same sources again gives the same files.
SOURCE_DATE_EPOCH="${SOURCE_DATE_EPOCH:-$(git -C "$QO_ROOT" log -1 --format=%ct 2>/dev/null || date +%s)}"
export SOURCE_DATE_EPOCH
mkdir -p "$DIST"
rm -rf "$STAGE"
mkdir -p "$STAGE"

# A setting of the configured Linux build (the vendor's addresses).
build_setting() {
    sed -n "s/^$1:[A-Z]*=//p" "$QO_BUILD/CMakeCache.txt"
}

# The Linux files both Linux packages ship, in $STAGE/linux: the bundles and the two programs,
# without their symbol tables (as Debian's own packages ship them).
stage_linux() {
    "$QO_ROOT/scripts/install-deps.sh"
    qo_configure >/dev/null
    cmake --build "$QO_BUILD" -j "$QO_JOBS" --target QoLimiter_VST3 QoLimiter_Standalone "$LV2_TARGET" qolimiter
    mkdir -p "$STAGE/linux/vst3" "$STAGE/linux/vst3-presets" "$STAGE/linux/lv2" "$STAGE/linux/bin"
    cp -R "$VST3_BUNDLE" "$STAGE/linux/vst3/"
    cp "$VST3_PRESETS"/*.vstpreset "$STAGE/linux/vst3-presets/"
    cp -R "$LV2_BUNDLE" "$STAGE/linux/lv2/"
    cp "$STANDALONE" "$RENDERER" "$STAGE/linux/bin/"
    find "$STAGE/linux" -type d -exec chmod 755 {} +
    find "$STAGE/linux" -type f -exec chmod 644 {} +
    find "$STAGE/linux" -name '*.so' -exec strip --remove-section=.comment --remove-section=.note \
        --strip-unneeded {} +
    strip --remove-section=.comment --remove-section=.note "$STAGE/linux/bin/"*
    chmod 755 "$STAGE/linux/bin/"*
}

package_tarball() {
    "$QO_ROOT/scripts/install-deps.sh" xz-utils
    dir="$STAGE/$TARBALL_NAME"
    mkdir -p "$dir"
    cp -R "$STAGE/linux/." "$dir/"
    cp "$QO_ROOT/README.md" "$dir/"
    install -m 755 "$QO_ROOT/packaging/linux/install.sh" "$dir/install.sh"
    mkdir -p "$dir/man"
    install -m 644 "$QO_ROOT/packaging/debian/qolimiter.1" "$QO_ROOT/packaging/debian/QoLimiter.1" "$dir/man/"
    tar -C "$STAGE" --sort=name --owner=0 --group=0 --numeric-owner --mtime="@$SOURCE_DATE_EPOCH" \
        -cf - "$TARBALL_NAME" | xz >"$DIST/$TARBALL_NAME.tar.xz"
    echo "Linux tarball: $DIST/$TARBALL_NAME.tar.xz"
}

# The packages the binaries' libraries come from, with the versions their symbols need.
linked_packages() {
    dir="$STAGE/shlibdeps"
    mkdir -p "$dir/debian"
    printf 'Source: qolimiter\n\nPackage: qolimiter\nArchitecture: any\n' >"$dir/debian/control"
    if ! (cd "$dir" && dpkg-shlibdeps -O "$@" >"$dir/out" 2>"$dir/log"); then
        cat "$dir/log" >&2
        return 1
    fi
    sed -n 's/^shlibs:Depends=//p' "$dir/out"
}

package_deb() {
    "$QO_ROOT/scripts/install-deps.sh" dpkg-dev lintian
    arch="$(dpkg --print-architecture)"
    root="$STAGE/deb"
    doc="$root/usr/share/doc/qolimiter"
    presets="$root/usr/share/vst3/presets/qosound/QoLimiter"
    mkdir -p "$root/DEBIAN" "$root/usr/lib/vst3" "$root/usr/lib/lv2" "$root/usr/bin" "$doc" \
        "$root/usr/share/man/man1" "$root/usr/share/lintian/overrides" "$presets"
    cp -R "$STAGE/linux/vst3/." "$root/usr/lib/vst3/"
    cp "$STAGE/linux/vst3-presets/"* "$presets/"
    cp -R "$STAGE/linux/lv2/." "$root/usr/lib/lv2/"
    cp -p "$STAGE/linux/bin/"* "$root/usr/bin/"
    install -m 644 "$QO_ROOT/README.md" "$QO_ROOT/packaging/debian/copyright" "$doc/"
    for page in qolimiter.1 QoLimiter.1; do
        gzip -9n <"$QO_ROOT/packaging/debian/$page" >"$root/usr/share/man/man1/$page.gz"
    done
    email="$(build_setting QO_SUPPORT_EMAIL)"
    {
        echo "qolimiter ($VERSION) unstable; urgency=medium"
        echo
        echo "  * QoLimiter $VERSION."
        echo
        echo " -- qosound <$email>  $(date -R -u -d "@$SOURCE_DATE_EPOCH")"
    } | gzip -9n >"$doc/changelog.gz"
    install -m 644 "$QO_ROOT/packaging/debian/lintian-overrides" "$root/usr/share/lintian/overrides/qolimiter"
    find "$root" -type d -exec chmod 755 {} +
    find "$root/usr/share" -type f -exec chmod 644 {} +

    # JUCE opens the X libraries at run time (the editor's windows need libX11 and libXext; the
    # cursors, screens and scaling work without the others), so no linked library names them.
    linked="$(linked_packages "$root/usr/bin/"* $(find "$root/usr/lib" -name '*.so'))"
    depends="$linked, libx11-6, libxext6"
    {
        echo "Package: qolimiter"
        echo "Version: $VERSION"
        echo "Architecture: $arch"
        echo "Maintainer: qosound <$email>"
        echo "Installed-Size: $(du -sk "$root/usr" | cut -f1)"
        echo "Depends: $depends"
        echo "Recommends: libxcursor1, libxinerama1, libxrandr2, libxrender1"
        echo "Section: sound"
        echo "Priority: optional"
        echo "Homepage: $(build_setting QO_VENDOR_WEBSITE)"
        echo "Description: stereo look-ahead peak limiter (VST3, LV2, standalone)"
        echo " QoLimiter raises the input by a gain and holds the output under a ceiling,"
        echo " with an adjustable release, an optional true-peak (inter-sample) margin and"
        echo " a bypass that keeps its latency. It works with a 1.5 ms look-ahead."
        echo " ."
        echo " This package holds the VST3 and LV2 plug-ins with their factory presets,"
        echo " the standalone program QoLimiter and the command-line renderer qolimiter."
    } >"$root/DEBIAN/control"
    # The presets' names have spaces.
    (cd "$root" && find usr -type f -print0 | LC_ALL=C sort -z | xargs -0 md5sum) >"$root/DEBIAN/md5sums"
    chmod 644 "$root/DEBIAN/control" "$root/DEBIAN/md5sums"

    deb="$DIST/qolimiter_${VERSION}_$arch.deb"
    # Level 7's 16 MB window reaches the panel pictures a second binary repeats: 4.6 instead of
    # 7.1 MB, for some 15 s more.
    dpkg-deb --root-owner-group -Zxz -z7 --build "$root" "$deb"
    echo "lintian $deb:"
    lintian --fail-on error,warning --display-info "$deb"
    echo "Debian package: $deb"
}

package_windows() {
    "$QO_ROOT/scripts/install-deps.sh" nsis
    "$QO_ROOT/scripts/build-windows.sh" --target QoLimiter_VST3
    # The cross build cannot run the program that writes the presets; the native build's are the
    # same bytes.
    qo_configure >/dev/null
    cmake --build "$QO_BUILD" -j "$QO_JOBS" --target QoLimiter_VST3_Presets
    for preset in "$VST3_PRESETS"/*.vstpreset; do
        printf 'Delete "${PRESET_FOLDER}\\%s"\n' "$(basename "$preset")"
    done >"$STAGE/preset-deletes.nsh"
    # The readme page shows the text as it is; Windows' text control wants CRLF line ends.
    sed 's/$/\r/' "$QO_ROOT/packaging/windows/readme.txt" >"$STAGE/readme.txt"
    setup="$DIST/QoLimiter-$VERSION-windows-x64-setup.exe"
    makensis -V2 -INPUTCHARSET UTF8 "-DVERSION=$VERSION" "-DBUNDLE=$WIN_BUNDLE" \
        "-DPRESETS=$VST3_PRESETS" "-DPRESET_DELETES=$STAGE/preset-deletes.nsh" \
        "-DREADME=$STAGE/readme.txt" "-DOUTFILE=$setup" \
        "-DSIZE_KB=$(du -sk "$WIN_BUNDLE" "$VST3_PRESETS" | awk '{ kb += $1 } END { print kb }')" \
        "$QO_ROOT/packaging/windows/QoLimiter.nsi"
    echo "Windows installer: $setup"
}

if wants tarball || wants deb; then
    stage_linux
fi
if wants tarball; then
    package_tarball
fi
if wants deb; then
    package_deb
fi
if wants windows; then
    package_windows
fi
rm -rf "$STAGE"
ls -l "$DIST"
