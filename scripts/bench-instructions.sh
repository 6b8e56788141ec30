#!/bin/sh
# Instructions per stereo frame inside processBlock, counted by callgrind: repeatable
# whatever else the machine is doing. Usage: bench-instructions.sh [block] [blocks] [truePeak 0|1]
# [input gain dB]; the material only reaches the ceiling with some input gain (6 dB limits often).
set -eu
. "$(dirname "$0")/env.sh"
BLOCK="${1:-512}"; BLOCKS="${2:-1000}"; TP="${3:-1}"; GAIN="${4:-0}"
out="$(mktemp)"
valgrind --tool=callgrind --callgrind-out-file="$out" \
    --toggle-collect='qo::core::ProcessorBase::processBlock*' \
    "$QO_BUILD/bench/qo_bench_fixed_work" "$BLOCK" "$BLOCKS" "$TP" "$GAIN" >/dev/null 2>&1
total=$(callgrind_annotate "$out" | awk '/PROGRAM TOTALS/ {gsub(",", "", $1); print $1}')
echo "block $BLOCK, truePeak $TP, gain $GAIN dB: $total instructions, $(echo "$total / ($BLOCK * $BLOCKS)" | bc -l | cut -c1-6) per frame"
callgrind_annotate "$out" | grep -E '^ *[0-9,]+ +\(' | head -8
rm -f "$out"
