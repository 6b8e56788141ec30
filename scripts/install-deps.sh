#!/bin/sh
# Installs the Debian packages the build, the tests and the tools need, when any is missing;
# further package names given as arguments are installed the same way.
set -eu
PACKAGES="juce-modules-source cmake g++ pkg-config make ccache libgtest-dev libgmock-dev libbenchmark-dev
xvfb xauth xfonts-base libx11-dev libxtst-dev libebur128-dev libflac-dev fonts-inter
lv2-dev liblilv-dev lilv-utils sordi $*"
missing=""
for p in $PACKAGES; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing="$missing $p"
done
if [ -n "$missing" ]; then
    echo "Installing:$missing"
    SUDO=""
    [ "$(id -u)" -ne 0 ] && SUDO="sudo"
    $SUDO apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends $missing
fi
