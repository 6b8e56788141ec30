#!/bin/sh
# Runs QoLimiter's LV2 build beside the open-source limiters of Debian, in the same host and
# on the same 60 s, 48 kHz test signal (defaults: gain 0 dB, ceiling -1 dB, release 100 ms,
# true peak on), and prints the peers' table. PEERS_DIR points at the peers' tools.
set -eu
. "$(dirname "$0")/env.sh"
PEERS_DIR="${PEERS_DIR:-$QO_ROOT/../shared/tools/peers}"
[ -x "$QO_BUILD/plugins/qolimiter/QoLimiter_artefacts/Release/LV2/QoLimiter.lv2/libQoLimiter.so" ] || qo_build
MANIFEST="$QO_BUILD/plugins/qolimiter/QoLimiter_artefacts/Release/LV2/QoLimiter.lv2/manifest.ttl"
URI=$(grep -m1 -o '^<[^>]*>' "$MANIFEST" | tr -d '<>')
if [ "$(id -u)" -eq 0 ]; then sh "$PEERS_DIR/install-deps.sh"; else sudo sh "$PEERS_DIR/install-deps.sh"; fi
cd "$PEERS_DIR"
LV2_PATH="$QO_BUILD/plugins/qolimiter/QoLimiter_artefacts/Release/LV2:/usr/lib/lv2" \
    EXTRA_URI="$URI" EXTRA_NAME=QoLimiter ./run-peers.sh
