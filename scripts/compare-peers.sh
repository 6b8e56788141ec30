#!/bin/sh
# Compares QoLimiter's LV2 build with the open-source limiters of Debian: the same signal (60 s,
# 48 kHz), ceiling (-1 dB), release (100 ms), input gains (0 and +6 dB), block length and timing
# method, and reads accuracy and cost together. It prints:
#  1. the peers' own table (../shared/tools/peers/run-peers.sh): every peer and mode at both
#     gains, plus QoLimiter at its defaults in the peers' host lv2run, "QoLimiter (lv2run)", a
#     check that both hosts time it alike (the peers' table runs an extra plug-in at its defaults);
#  2. QoLimiter in four rows of the same columns, run by bench/peers/lv2host, which sets its
#     control ports as it sets the peers': True Peak on and off, each at 0 and +6 dB input gain;
#     median of RUNS timed runs each, as for the peers;
#  3. the floor of our LV2 wrapper and the host: the same processor with its signal path left
#     out (the QoPassThrough LV2 in bench/passthrough/), CPU seconds inside run(); then the
#     true-peak ratio measured in pairs: QoLimiter and LSP at half-x4 take turns in lv2host, so a
#     machine that slows down for a while slows both;
#  4. one comparison table: for each input gain and each mode, QoLimiter and the fastest peer of
#     that mode by RTF_run, with RTF_run (realtime factor on CPU time inside run()), TP-ceil (the
#     output's true peak minus the ceiling, dB), LUFS, and QoLimiter's RTF_run as a ratio to
#     that peer's (above 1: QoLimiter is faster). True-peak mode: QoLimiter with True Peak on
#     against x42-dpl truepeak=1 and LSP with 4x oversampling (half-x4, full-x4). Plain mode:
#     True Peak off against x42-dpl truepeak=0, LSP without oversampling and Calf at
#     oversampling 1 (swh runs through sox, which gives no time inside run(), so it is not
#     ranked).
# Environment: PEERS_DIR (the peers' tools), PEERS_WORK (scratch, default /tmp/peers/run),
# RUNS (timing runs per row, default 5; the median counts), BLOCK (frames per run(), default
# 512), SIGNAL=44k for the peers' 10 s, 44.1 kHz signal (quick runs).
set -eu
. "$(dirname "$0")/env.sh"
PEERS_DIR="${PEERS_DIR:-$QO_ROOT/../shared/tools/peers}"
PEERS_WORK="${PEERS_WORK:-/tmp/peers/run}"
RUNS="${RUNS:-5}"
BLOCK="${BLOCK:-512}"
SIGNAL="${SIGNAL:-48k}"
export PEERS_WORK RUNS BLOCK SIGNAL
W="$PEERS_WORK"
CEILING=-1
LV2_DIR="$QO_BUILD/plugins/qolimiter/QoLimiter_artefacts/Release/LV2"
FLOOR_DIR="$QO_BUILD/bench/passthrough/QoPassThrough_artefacts/Release/LV2"
case $SIGNAL in
    48k) SIG="$W/sig48k-60s.wav" RATE=48000 ;;
    44k) SIG="$W/sig44k-10s.wav" RATE=44100 ;;
    *) echo "SIGNAL must be 48k or 44k" >&2 && exit 2 ;;
esac
[ -f "$QO_BUILD/CMakeCache.txt" ] || cmake -S "$QO_ROOT" -B "$QO_BUILD" -DCMAKE_BUILD_TYPE=Release
cmake --build "$QO_BUILD" --target QoLimiter_LV2 QoPassThrough_LV2 -j "$QO_JOBS" >/dev/null
uri() { grep -m1 -o '^<[^>]*>' "$1/manifest.ttl" | tr -d '<>'; }
URI=$(uri "$LV2_DIR/QoLimiter.lv2")
FLOOR_URI=$(uri "$FLOOR_DIR/QoPassThrough.lv2")
if [ "$(id -u)" -eq 0 ]; then sh "$PEERS_DIR/install-deps.sh"; else sudo sh "$PEERS_DIR/install-deps.sh"; fi
mkdir -p "$W/bin" "$W/out"
HOST="$W/bin/lv2host"
# shellcheck disable=SC2046 # pkg-config gives several flags
cc -O2 -o "$HOST" "$QO_ROOT/bench/peers/lv2host.c" $(pkg-config --cflags --libs lilv-0 sndfile) -lm

(cd "$PEERS_DIR" && LV2_PATH="$LV2_DIR:/usr/lib/lv2" EXTRA_URI="$URI" EXTRA_NAME="QoLimiter (lv2run)" \
    EXTRA_MODE="defaults, in 0dB" ./run-peers.sh)
TABLE="$W/compare.tsv"
cp "$W/results.tsv" "$TABLE"
DUR=$(soxi -D "$SIG" 2>/dev/null)

median() { sort -g | awk '{v[NR] = $1} END {print (NR ? v[int((NR + 1) / 2)] : "-")}'; }
ratio() { awk -v d="$DUR" -v c="$1" 'BEGIN { if (c != "-" && c + 0 > 0) printf "%.0f", d / c; else printf "-" }'; }
field() { sed -n "s/.*$1=\([^ ]*\).*/\1/p" "$2"; }
FMT='%-34s %-22s %6s %6s %6s %7s %7s %7s %7s %7s %7s %7s\n'

# run_qo MODE [-c SYMBOL VALUE]...: one row for QoLimiter as the peers' table has it, run by lv2host
# over the signal: median wall time, process CPU and CPU inside run() over RUNS runs, then
# the output's peaks and loudness, and the latency reported and measured with the peers' impulse.
run_qo() {
    mode=$1
    shift
    tag=$(echo "QoLimiter-$mode" | tr -c 'A-Za-z0-9\n' '_')
    out="$W/out/$tag.wav"
    : >"$W/out/$tag.cpu"
    : >"$W/out/$tag.wall"
    : >"$W/out/$tag.runcpu"
    for _ in $(seq "$RUNS"); do
        rm -f "$out"
        if ! LV2_PATH="$LV2_DIR" /usr/bin/time -f '%e %U %S' -o "$W/out/$tag.time" \
            "$HOST" -b "$BLOCK" "$@" "$URI" "$SIG" "$out" 2>"$W/out/$tag.err" >/dev/null; then
            cat "$W/out/$tag.err" >&2
            exit 1
        fi
        awk '{print $2 + $3}' "$W/out/$tag.time" >>"$W/out/$tag.cpu"
        awk '{print $1}' "$W/out/$tag.time" >>"$W/out/$tag.wall"
        field run_cpu_s "$W/out/$tag.err" >>"$W/out/$tag.runcpu"
    done
    reported=$(field latency "$W/out/$tag.err")
    [ "$reported" != none ] || reported=-
    cpu=$(median <"$W/out/$tag.cpu")
    wall=$(median <"$W/out/$tag.wall")
    runcpu=$(median <"$W/out/$tag.runcpu")
    m=$("$W/bin/measure" "$out")
    sp=$(echo "$m" | sed 's/.*sp_dbfs=\([^ ]*\).*/\1/')
    tp=$(echo "$m" | sed 's/.*tp_dbtp=\([^ ]*\).*/\1/')
    lufs=$(echo "$m" | sed 's/.*lufs=\([^ ]*\).*/\1/')
    LV2_PATH="$LV2_DIR" "$HOST" -b "$BLOCK" "$@" "$URI" "$W/impulse$RATE.wav" "$W/out/$tag.imp.wav" >/dev/null 2>&1
    frame=$("$W/bin/measure" "$W/out/$tag.imp.wav" | sed 's/.*peak_frame=\([0-9]*\).*/\1/')
    over=$(awk -v t="$tp" -v c="$CEILING" 'BEGIN {printf "%+.2f", t - c}')
    printf "$FMT" QoLimiter "$mode" "$wall" "$cpu" "$(ratio "$cpu")" "$(ratio "$runcpu")" "$sp" "$tp" "$over" \
        "$lufs" "$reported" "$((frame - 4800))"
    printf 'QoLimiter\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$mode" "$wall" "$cpu" "$(ratio "$cpu")" \
        "$(ratio "$runcpu")" "$sp" "$tp" "$over" "$lufs" "$reported" "$((frame - 4800))" >>"$TABLE"
}

echo
echo "QoLimiter through bench/peers/lv2host, ceiling $CEILING dB, release 100 ms:"
printf "$FMT" peer mode wall_s cpu_s RTF RTF_run sp_dBFS tp_dBTP TP-ceil LUFS lat_rep lat_imp
for g in 0 6; do
    for t in 1 0; do
        mode="True Peak $([ "$t" = 1 ] && echo on || echo off), in ${g}dB"
        run_qo "$mode" -c inGain "$g" -c ceiling "$CEILING" -c release 100 -c truePeak "$t"
    done
done

# The floor: median CPU seconds inside run() of the pass-through over RUNS runs.
floor=$(for _ in $(seq "$RUNS"); do
    LV2_PATH="$FLOOR_DIR" "$HOST" -b "$BLOCK" "$FLOOR_URI" "$SIG" "$W/out/passthrough.wav" 2>&1 >/dev/null |
        sed -n 's/.*run_cpu_s=\([0-9.]*\).*/\1/p'
done | median)
[ "$floor" != - ] || { echo "the pass-through did not run" >&2 && exit 1; }
echo "LV2 wrapper and host floor (QoLimiter without its signal path): $floor s in run()," \
    "RTF_run $(ratio "$floor")"

# Paired: QoLimiter with True Peak on and the fastest true-peak peer of the table (LSP at half-x4
# oversampling, set as the peers' table sets it) take turns in the same host, RUNS times, so that
# both meet the machine in the same state; the median of the rounds' ratios of CPU time in run().
LSP=http://lsp-plug.in/plugins/lv2/limiter_stereo
for g in 0 6; do
    lin=$([ "$g" = 0 ] && echo 1 || echo 1.995262)
    paired=$(for _ in $(seq "$RUNS"); do
        q=$(LV2_PATH="$LV2_DIR" "$HOST" -b "$BLOCK" -c inGain "$g" -c ceiling "$CEILING" -c release 100 \
            -c truePeak 1 "$URI" "$SIG" "$W/out/paired-qo.wav" 2>&1 >/dev/null | sed -n 's/.*run_cpu_s=\([0-9.]*\).*/\1/p')
        p=$(LV2_PATH=/usr/lib/lv2 "$HOST" -b "$BLOCK" -c g_in "$lin" -c th 0.891251 -c boost 0 -c alr 0 \
            -c alr_rt 100 -c rt 20 -c ovs 6 "$LSP" "$SIG" "$W/out/paired-lsp.wav" 2>&1 >/dev/null |
            sed -n 's/.*run_cpu_s=\([0-9.]*\).*/\1/p')
        awk -v q="$q" -v p="$p" 'BEGIN { if (q + 0 > 0 && p + 0 > 0) printf "%.2f\n", p / q }'
    done | median)
    echo "Paired, in ${g} dB: LSP half-x4 over QoLimiter True Peak on, CPU time in run(): ${paired}x" \
        "(median of $RUNS rounds)"
done

echo
echo "QoLimiter beside the fastest peer of each mode (RTF_run: realtime factor inside run(), higher"
echo "is faster; TP-ceil: output true peak minus the $CEILING dB ceiling, dB; ratio: QoLimiter's RTF_run"
echo "over the peer's, above 1 when QoLimiter is faster):"
awk -F'\t' '
    function kind(peer, mode) {
        if ((peer ~ /^x42-dpl/ && mode ~ /^truepeak,/) || (peer ~ /^LSP/ && mode ~ /^ovs (half|full)-x4,/) ||
            (peer == "QoLimiter" && mode ~ /^True Peak on,/))
            return "true peak"
        if ((peer ~ /^x42-dpl/ && mode ~ /^plain,/) || (peer ~ /^LSP/ && mode ~ /^ovs none,/) ||
            (peer ~ /^Calf Limiter/ && mode ~ /^oversampling 1,/) || (peer == "QoLimiter" && mode ~ /^True Peak off,/))
            return "plain"
        return ""
    }
    function row(gain, k, peer, mode, rtf, over, lufs, r) {
        printf "%-6s %-10s %-26s %-14s %7s %7s %7s %6s\n", gain, k, peer, mode, rtf, over, lufs, r
    }
    NR > 1 {
        k = kind($1, $2)
        gain = $2 ~ /in 0dB$/ ? "0 dB" : $2 ~ /in 6dB$/ ? "+6 dB" : ""
        if (k == "" || gain == "" || $6 !~ /^[0-9]+$/) next
        key = gain SUBSEP k
        if ($1 == "QoLimiter") { qo[key] = $0; next }
        if (!(key in best) || $6 + 0 > bestRtf[key]) { best[key] = $0; bestRtf[key] = $6 + 0 }
    }
    END {
        row("input", "mode", "plug-in", "its mode", "RTF_run", "TP-ceil", "LUFS", "ratio")
        n = split("0 dB|+6 dB", gains, "|")
        for (g = 1; g <= n; g++) for (m = 1; m <= 2; m++) {
            k = m == 1 ? "true peak" : "plain"
            key = gains[g] SUBSEP k
            if (!(key in qo) || !(key in best)) { print "no QoLimiter or peer row for " gains[g] ", " k; bad = 1; continue }
            split(qo[key], q, "\t"); split(best[key], p, "\t")
            sub(/, in [0-9]+dB$/, "", q[2]); sub(/, in [0-9]+dB$/, "", p[2])
            row(gains[g], k, q[1], q[2], q[6], q[9], q[10], sprintf("%.2f", q[6] / p[6]))
            row("", "", p[1], p[2], p[6], p[9], p[10], "")
        }
        exit bad
    }' "$TABLE"
echo "(RUNS=$RUNS, block $BLOCK, $(printf %g "$DUR") s signal at $RATE Hz; both tables in $TABLE)"
