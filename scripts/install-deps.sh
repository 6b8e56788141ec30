#!/bin/sh
# Installs the Debian packages the build, the tests and the tools need, when any is missing;
# further package names given as arguments are installed the same way.
set -eu
PACKAGES="juce-modules-source cmake g++ pkg-config make patch ccache libgtest-dev libgmock-dev libbenchmark-dev
xvfb xauth xfonts-base libx11-dev libxtst-dev libebur128-dev libflac-dev libmpg123-dev libvorbis-dev libsoxr-dev libmp3lame-dev libopus-dev libopusenc-dev fonts-inter
lv2-dev liblilv-dev lilv-utils sordi sox $*"
missing=""
for p in $PACKAGES; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
# A fresh machine often runs its daily package job at boot and holds the package manager's locks;
# wait for it (up to 30 minutes) instead of failing. Any other failure fails at once.
apt_get() {
    _qo_log="$(mktemp)"
    _qo_since=$(date +%s)
    while ! $SUDO apt-get -o DPkg::Lock::Timeout=60 "$@" 2>"$_qo_log"; do
        cat "$_qo_log" >&2
        _qo_waited=$(($(date +%s) - _qo_since))
        if ! grep -q "Could not get lock" "$_qo_log" || [ "$_qo_waited" -ge 1800 ]; then
            rm -f "$_qo_log"
            return 1
        fi
        echo "waiting for another package job to finish ($_qo_waited s so far)" >&2
        sleep 30
    done
    cat "$_qo_log" >&2
    rm -f "$_qo_log"
}

echo "Installing:$missing"
apt_get update -qq
export DEBIAN_FRONTEND=noninteractive
apt_get install -y -qq --no-install-recommends $missing
