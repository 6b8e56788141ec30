#!/bin/sh
# Renders each input with `qolimiter render` at several block sizes, True Peak on and off, and
# prints the largest difference of each render from the one at the largest block, in dB (-inf:
# identical). Usage: scripts/block-sizes.sh [--gain DB] FILE...; BLOCKS overrides the sizes.
set -eu
. "$(dirname "$0")/env.sh"
BLOCKS="${BLOCKS:-1 7 64 512 4096}"
GAIN=0
if [ "${1:-}" = "--gain" ]; then
    GAIN=$2
    shift 2
fi
QOL="$QO_BUILD/tools/qolimiter"
[ -x "$QOL" ] || cmake --build "$QO_BUILD" --target qolimiter -j "$QO_JOBS" >/dev/null
W=$(mktemp -d)
trap 'rm -rf "$W"' EXIT
last=$(echo "$BLOCKS" | awk '{print $NF}')
printf '%-16s %-5s' file tp
for b in $BLOCKS; do printf ' %9s' "$b"; done
echo
for f in "$@"; do
    for tp in on off; do
        for b in $BLOCKS; do
            "$QOL" render "$f" "$W/$b.wav" --gain "$GAIN" --true-peak $tp --block "$b" --bits 32 >/dev/null
        done
        printf '%-16s %-5s' "$(basename "$f")" $tp
        for b in $BLOCKS; do
            d=$(sox -m -v 1 "$W/$b.wav" -v -1 "$W/$last.wav" -n stats 2>&1 | awk '/Pk lev dB/ {print $4}')
            printf ' %9s' "$d"
        done
        echo
    done
done
