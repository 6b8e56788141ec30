#!/bin/sh
# Runs QoLimiter's LV2 build beside the open-source limiters of Debian, in the same host and
# on the same 60 s, 48 kHz test signal (defaults: gain 0 dB, ceiling -1 dB, release 100 ms,
# true peak on), and prints the peers' table; then the floor of JUCE's LV2 wrapper and this
# host (the same processor with its signal path left out) and QoLimiter's speed as a ratio to
# the fastest peer at 0 dB input. PEERS_DIR points at the peers' tools; RUNS timing runs each
# (default 5, the median counts).
set -eu
. "$(dirname "$0")/env.sh"
PEERS_DIR="${PEERS_DIR:-$QO_ROOT/../shared/tools/peers}"
PEERS_WORK="${PEERS_WORK:-/tmp/peers/run}"
RUNS="${RUNS:-5}"
export PEERS_WORK RUNS
LV2_DIR="$QO_BUILD/plugins/qolimiter/QoLimiter_artefacts/Release/LV2"
FLOOR_DIR="$QO_BUILD/bench/passthrough/QoPassThrough_artefacts/Release/LV2"
[ -f "$QO_BUILD/CMakeCache.txt" ] || cmake -S "$QO_ROOT" -B "$QO_BUILD" -DCMAKE_BUILD_TYPE=Release
cmake --build "$QO_BUILD" --target QoLimiter_LV2 QoPassThrough_LV2 -j "$QO_JOBS" >/dev/null
uri() { grep -m1 -o '^<[^>]*>' "$1/manifest.ttl" | tr -d '<>'; }
URI=$(uri "$LV2_DIR/QoLimiter.lv2")
FLOOR_URI=$(uri "$FLOOR_DIR/QoPassThrough.lv2")
if [ "$(id -u)" -eq 0 ]; then sh "$PEERS_DIR/install-deps.sh"; else sudo sh "$PEERS_DIR/install-deps.sh"; fi
cd "$PEERS_DIR"
LV2_PATH="$LV2_DIR:/usr/lib/lv2" EXTRA_URI="$URI" EXTRA_NAME=QoLimiter ./run-peers.sh

# The wrapper's floor: median CPU seconds inside run() over RUNS runs of the pass-through.
floor=$(for i in $(seq "$RUNS"); do
    LV2_PATH="$FLOOR_DIR" "$PEERS_WORK/bin/lv2run" -b "${BLOCK:-512}" "$FLOOR_URI" \
        "$PEERS_WORK/sig48k-60s.wav" "$PEERS_WORK/out/passthrough.wav" 2>&1 >/dev/null |
        sed -n 's/.*run_cpu_s=\([0-9.]*\).*/\1/p'
done | sort -n | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}')
awk -F'\t' -v floor="$floor" '
    $1 == "QoLimiter" { qo = $6 }
    $1 !~ /^(peer|host:|QoLimiter|lv2apply|input)/ && $2 ~ /in 0dB/ && $6 ~ /^[0-9.]+$/ && $6 + 0 > best {
        best = $6 + 0; name = $1 " (" $2 ")"
    }
    END {
        printf "\nJUCE LV2 wrapper and host floor (QoLimiter without its signal path): %.4f s in run(), RTF_run %.0f\n",
            floor, 60 / floor
        if (qo == "" || best == 0) { print "no QoLimiter or peer row in the table"; exit 1 }
        printf "QoLimiter RTF_run %d, fastest peer at 0 dB input: %s RTF_run %d; ratio %.2f\n", qo, name, best, qo / best
    }' "$PEERS_WORK/results.tsv"
