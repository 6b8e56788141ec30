#!/bin/sh
# Installs QoLimiter from this folder: for the current user into ~/.vst3, ~/.lv2 and ~/.local/bin,
# or, run as root, system-wide into /usr/lib/vst3, /usr/lib/lv2 and /usr/bin; the VST3's factory
# presets where VST3 hosts look for them, ~/.vst3/presets or /usr/share/vst3/presets; the manual
# pages into ~/.local/share/man or /usr/share/man. --user or --system
# chooses explicitly; DESTDIR puts a system-wide install under another root (for staging).
set -eu
HERE="$(cd "$(dirname "$0")" && pwd)"

usage() {
    echo "usage: install.sh [--user | --system]" >&2
    exit 2
}
case "${1:-}" in
--user) mode=user ;;
--system) mode=system ;;
"") if [ "$(id -u)" -eq 0 ]; then mode=system; else mode=user; fi ;;
*) usage ;;
esac
[ $# -le 1 ] || usage

if [ "$mode" = user ]; then
    VST3_DIR="$HOME/.vst3" LV2_DIR="$HOME/.lv2" BIN_DIR="$HOME/.local/bin"
    PRESET_DIR="$HOME/.vst3/presets" MAN_DIR="$HOME/.local/share/man/man1"
else
    root="${DESTDIR:-}"
    VST3_DIR="$root/usr/lib/vst3" LV2_DIR="$root/usr/lib/lv2" BIN_DIR="$root/usr/bin"
    PRESET_DIR="$root/usr/share/vst3/presets" MAN_DIR="$root/usr/share/man/man1"
fi
PRESET_DIR="$PRESET_DIR/qosound/QoLimiter"

# A bundle is copied beside its destination first and then takes the old one's place, so an
# update leaves no file of the old version in it and a failed copy never leaves half a plug-in.
install_bundle() {
    name="$(basename "$1")"
    mkdir -p "$2"
    rm -rf "$2/.$name.new"
    cp -R "$1" "$2/.$name.new"
    rm -rf "${2:?}/$name"
    mv "$2/.$name.new" "$2/$name"
}
# Each factory preset replaces its older copy; presets a host saved beside them stay.
install_presets() {
    mkdir -p "$2"
    for preset in "$1"/*.vstpreset; do
        name="$(basename "$preset")"
        cp "$preset" "$2/.$name.new"
        chmod 644 "$2/.$name.new"
        mv "$2/.$name.new" "$2/$name"
    done
}
install_program() {
    mkdir -p "$2"
    cp "$1" "$2/.$(basename "$1").new"
    chmod 755 "$2/.$(basename "$1").new"
    mv "$2/.$(basename "$1").new" "$2/$(basename "$1")"
}

install_bundle "$HERE/vst3/QoLimiter.vst3" "$VST3_DIR"
install_presets "$HERE/vst3-presets" "$PRESET_DIR"
install_bundle "$HERE/lv2/QoLimiter.lv2" "$LV2_DIR"
install_program "$HERE/bin/QoLimiter" "$BIN_DIR"
install_program "$HERE/bin/qolimiter" "$BIN_DIR"
for page in "$HERE"/man/*.1; do
    mkdir -p "$MAN_DIR"
    cp "$page" "$MAN_DIR/.$(basename "$page").new"
    chmod 644 "$MAN_DIR/.$(basename "$page").new"
    mv "$MAN_DIR/.$(basename "$page").new" "$MAN_DIR/$(basename "$page")"
done

echo "QoLimiter installed ($mode):"
echo "  VST3        $VST3_DIR/QoLimiter.vst3"
echo "  VST3 presets $PRESET_DIR"
echo "  LV2         $LV2_DIR/QoLimiter.lv2"
echo "  Standalone  $BIN_DIR/QoLimiter"
echo "  Renderer    $BIN_DIR/qolimiter"
echo "  Manual      $MAN_DIR/qolimiter.1"
if [ "$mode" = user ]; then
    case ":${PATH:-}:" in
    *":$BIN_DIR:"*) ;;
    *) echo "Note: $BIN_DIR is not on your PATH." ;;
    esac
fi
echo "Rescan the plug-ins in your host."
