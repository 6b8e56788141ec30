#!/bin/sh
# Builds the packages (scripts/package.sh) and checks them, as a user would meet them.
#   linux    (run by test.sh): the Debian package holds exactly tests/packaging/deb-contents.txt
#            and its VST3 and factory presets, unpacked into a scratch root, pass the VST3 host
#            tests; the tarball's install.sh installs the same files for a user (a scratch HOME)
#            and system-wide (DESTDIR), and the installed programs run.
#   windows  (run by test-windows.sh, in its Wine prefix and server): the shipped module is under
#            12 MB and the debug file the build keeps still names its frames; the installer puts
#            the bundle into Common Files\VST3 and the factory presets into
#            ProgramData\VST3 Presets, the host tests load those copies, and the silent uninstall
#            leaves no file or registry key behind.
set -eu
. "$(dirname "$0")/env.sh"
VERSION="$(qo_version)"
DIST="${QO_DIST:-$QO_ROOT/dist}"
QO_WIN_BUILD="${QO_WIN_BUILD:-$QO_ROOT/build-win}"
export QO_DIST="$DIST" QO_WIN_BUILD
SCRATCH="$(mktemp -d)"
trap 'rm -rf "$SCRATCH"' EXIT

fail() {
    echo "FAILED: $*" >&2
    exit 1
}

# The same tree twice, file for file and byte for byte.
same_tree() {
    diff -r "$1" "$2" >/dev/null || fail "$2 differs from $1: $(diff -rq "$1" "$2" | head -3)"
}

# Where system-wide VST3 hosts look for the presets (the Debian package's folder).
PRESETS=usr/share/vst3/presets/qosound/QoLimiter

test_linux() {
    "$QO_ROOT/scripts/package.sh" tarball deb
    cmake --build "$QO_BUILD" -j "$QO_JOBS" --target qo_host_tests >/dev/null
    deb="$DIST/qolimiter_${VERSION}_$(dpkg --print-architecture).deb"
    tarball="$DIST/QoLimiter-$VERSION-linux-x86_64.tar.xz"

    echo "== Debian package: contents"
    # Mode, owner and path of every entry: nothing missing, nothing extra (a debug file, a build
    # leftover), nothing executable that should not be.
    # (The presets' names have spaces: the path is the rest of the line.)
    dpkg-deb -c "$deb" | awk '{ path = $6; for (i = 7; i <= NF; i++) path = path " " $i; print $1, $2, path }' \
        >"$SCRATCH/contents"
    diff -u "$QO_ROOT/tests/packaging/deb-contents.txt" "$SCRATCH/contents" ||
        fail "dpkg-deb -c $deb lists other files than tests/packaging/deb-contents.txt"

    echo "== Debian package: the VST3 host tests on the unpacked VST3"
    root="$SCRATCH/root"
    dpkg-deb -x "$deb" "$root"
    for program in "$root/usr/bin/"* $(find "$root/usr/lib" -name '*.so'); do
        ! ldd "$program" | grep 'not found' || fail "$program misses a library"
    done
    QO_HOST_VST3_BUNDLE="$root/usr/lib/vst3/QoLimiter.vst3" QO_HOST_VST3_PRESETS="$root/$PRESETS" QO_TEST=1 \
        "$QO_BUILD/tests/host/qo_host_tests" --gtest_filter='HostedVst3.*:HostedVst3Presets.*' --gtest_brief=1
    # The programs keep their settings and logs in the home folder: a scratch one, not the user's.
    HOME="$SCRATCH/deb-home" XDG_CONFIG_HOME="$SCRATCH/deb-home/.config" \
        "$root/usr/bin/qolimiter" demo "$SCRATCH/demo.wav" >/dev/null
    [ -s "$SCRATCH/demo.wav" ] || fail "the packaged renderer wrote no demo"

    echo "== Linux tarball: install.sh for a user and system-wide"
    tar -xJf "$tarball" -C "$SCRATCH"
    unpacked="$SCRATCH/QoLimiter-$VERSION-linux-x86_64"
    home="$SCRATCH/home"
    mkdir -p "$home/.vst3/QoLimiter.vst3"
    # A file of an older version must not survive the update.
    touch "$home/.vst3/QoLimiter.vst3/stale"
    # A preset a host saved beside the factory ones stays; an older copy of a factory one is replaced.
    user_presets="$home/.vst3/presets/qosound/QoLimiter"
    mkdir -p "$user_presets"
    echo mine >"$user_presets/Mine.vstpreset"
    echo old >"$user_presets/Default.vstpreset"
    HOME="$home" "$unpacked/install.sh" --user
    [ "$(cat "$user_presets/Mine.vstpreset")" = mine ] || fail "the user install removed a user's own preset"
    rm "$user_presets/Mine.vstpreset"
    same_tree "$root/$PRESETS" "$user_presets"
    rm -r "$home/.vst3/presets"
    same_tree "$root/usr/lib/vst3" "$home/.vst3"
    same_tree "$root/usr/lib/lv2" "$home/.lv2"
    same_tree "$root/usr/bin" "$home/.local/bin"
    [ -x "$home/.local/bin/QoLimiter" ] && [ -x "$home/.local/bin/qolimiter" ] ||
        fail "the installed programs are not executable"
    HOME="$home" XDG_CONFIG_HOME="$home/.config" "$home/.local/bin/qolimiter" presets >/dev/null
    for page in qolimiter.1 QoLimiter.1; do
        [ -s "$home/.local/share/man/man1/$page" ] || fail "the user install has no manual page $page"
    done

    DESTDIR="$SCRATCH/system" "$unpacked/install.sh" --system >/dev/null
    for dir in usr/lib/vst3 usr/lib/lv2 usr/bin usr/share/vst3; do
        same_tree "$root/$dir" "$SCRATCH/system/$dir"
    done
    for page in qolimiter.1 QoLimiter.1; do
        gzip -dc "$root/usr/share/man/man1/$page.gz" | cmp -s - "$SCRATCH/system/usr/share/man/man1/$page" ||
            fail "the system install's manual page $page is not the package's"
    done
    echo "Linux packages: passed"
}

test_windows() {
    : "${WINEPREFIX:?the Wine prefix is set up by scripts/test-windows.sh, which runs this part}"
    "$QO_ROOT/scripts/package.sh" windows
    bundle="$QO_WIN_BUILD/plugins/qolimiter/QoLimiter_artefacts/Release/VST3/QoLimiter.vst3"
    module="$bundle/Contents/x86_64-win/QoLimiter.vst3"
    debug="$QO_WIN_BUILD/plugins/qolimiter/QoLimiter.vst3.debug"

    echo "== The shipped module and its debug file"
    size="$(wc -c <"$module")"
    echo "$module: $size bytes"
    [ "$size" -lt 12000000 ] || fail "the shipped module has $size bytes, 12 MB at most"
    # A frame at a function of ours, as a freeze report writes it: the debug file names it, the
    # shipped module alone does not.
    function='qo::plugins::qolimiter::Processor::process'
    address="$(x86_64-w64-mingw32-nm -C "$debug" | awk -v f="$function(" 'index($0, f) && $2 == "T" { print $1; exit }')"
    [ -n "$address" ] || fail "$function is not in $debug"
    base="$(x86_64-w64-mingw32-objdump -p "$module" | awk '$1 == "ImageBase" { print $2 }')"
    offset="$(printf '0x%x' $((0x$address - 0x$base)))"
    printf '[00:00:01.000] [t  4242]     %-24s 0x%x (offset %s)\n' QoLimiter.vst3 \
        $((0x140000000 + offset)) "$offset" >"$SCRATCH/freeze.log"
    "$QO_ROOT/scripts/symbolise-windows.sh" "$SCRATCH/freeze.log" | tee "$SCRATCH/named.log"
    grep -q "= $function(.*Processor\.cpp:[0-9]" "$SCRATCH/named.log" ||
        fail "symbolise-windows.sh did not name $function from $debug"
    ! "$QO_ROOT/scripts/symbolise-windows.sh" "$SCRATCH/freeze.log" "$module" "$module" | grep -q "$function" ||
        fail "the shipped module still carries symbols"

    echo "== The installer under Wine"
    setup="$DIST/QoLimiter-$VERSION-windows-x64-setup.exe"
    key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\QoLimiter'
    programs="$WINEPREFIX/drive_c/Program Files"
    installed="$programs/Common Files/VST3/QoLimiter.vst3"
    data="$WINEPREFIX/drive_c/ProgramData"
    installed_presets="$data/VST3 Presets/qosound/QoLimiter"
    # An earlier run that failed half-way may have left its install behind.
    rm -rf "$installed" "$programs/qosound" "$data/VST3 Presets/qosound"
    rmdir "$data/VST3 Presets" 2>/dev/null || true
    wine reg delete "$key" /f >/dev/null 2>&1 || true
    # What the installer may touch: the program folders and the VST3 preset folder (the rest of
    # ProgramData is Wine's).
    listing() {
        find "$programs" | LC_ALL=C sort
        [ ! -d "$data/VST3 Presets" ] || find "$data/VST3 Presets" | LC_ALL=C sort
    }
    listing >"$SCRATCH/programs-before"
    echo "$ wine $(basename "$setup") /S"
    wine "$setup" /S || fail "the silent install ended with status $?"
    same_tree "$bundle" "$installed"
    same_tree "$QO_BUILD/plugins/qolimiter/QoLimiter_artefacts/Release/VST3 Presets/qosound/QoLimiter" \
        "$installed_presets"
    echo "$ wine reg query $key"
    wine reg query "$key" | tr -d '\r' | tee "$SCRATCH/key"
    grep -q "DisplayVersion *REG_SZ *$VERSION\$" "$SCRATCH/key" || fail "no DisplayVersion $VERSION under $key"
    grep -q 'QuietUninstallString .*Uninstall.exe" /S$' "$SCRATCH/key" || fail "no silent uninstall under $key"

    echo "== The VST3 host tests on the installed copy"
    QO_HOST_VST3_BUNDLE='C:\Program Files\Common Files\VST3\QoLimiter.vst3\Contents\x86_64-win\QoLimiter.vst3' \
        QO_HOST_VST3_PRESETS='C:\ProgramData\VST3 Presets\qosound\QoLimiter' QO_TEST=1 \
        wine "$QO_WIN_BUILD/tests/host/qo_host_tests.exe" --gtest_filter='HostedVst3.*:HostedVst3Presets.*' \
        --gtest_brief=1

    echo "== Silent uninstall"
    echo '$ wine "C:\Program Files\qosound\QoLimiter\Uninstall.exe" /S'
    wine 'C:\Program Files\qosound\QoLimiter\Uninstall.exe' /S || fail "the silent uninstall ended with status $?"
    # The uninstaller hands over to a copy of itself in the temporary folder (so that it can
    # delete itself) and returns at once: wait for that copy to finish.
    waited=0
    left() {
        listing | diff "$SCRATCH/programs-before" - | sed -n 's/^> //p'
        wine reg query "$key" >/dev/null 2>&1 && echo "$key"
    }
    while [ -n "$(left)" ]; do
        [ "$waited" -lt 60 ] || fail "after 60 s the uninstall has left: $(left)"
        sleep 1
        waited=$((waited + 1))
    done
    echo "removed after $waited s: every file and folder it had added to $programs and $data/VST3 Presets, and $key"
    echo "Windows installer: passed"
}

case "${1:-}" in
linux) test_linux ;;
windows) test_windows ;;
*)
    echo "usage: test-packages.sh linux|windows" >&2
    exit 2
    ;;
esac
