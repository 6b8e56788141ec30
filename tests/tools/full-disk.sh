#!/bin/sh
# Every file qolimiter writes is whole or absent: with the disk full at byte N (the files may grow
# no further: tests/tools/with-file-limit.c), for every N across the last buffers of the file, the
# render fails, names the file, and leaves neither it nor a temporary behind. WAV, AIFF and FLAC
# outputs, the report, the plot and the codec check's kept file.
#   full-disk.sh QOLIMITER WITH_FILE_LIMIT
set -eu
qolimiter="$1"
limit="$2"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
mkdir "$dir/out"
failures=0

# 2 s of loud noise: several write buffers, quick to render. For the files written after the audio
# (report, plot, kept codec file), 20 ms at 8 kHz, so that the audio file is the smaller one.
sox -n -r 44100 -b 24 -c 2 "$dir/in.wav" synth 2 pinknoise vol 0.9
sox -n -r 8000 -b 16 -c 1 "$dir/tiny.wav" synth 0.02 sine 1000

# check NAME FILE-IN-OUT ARGUMENT...: the size of the file when nothing stops it, then the sweep
# (above the size of the audio output, which must be written first).
check() {
    name="$1"
    target="$dir/out/$2"
    shift 2
    rm -rf "$dir/out" && mkdir "$dir/out"
    "$qolimiter" "$@" >/dev/null 2>&1
    size=$(wc -c <"$target")
    floor=0
    if [ "$target" != "$dir/out/out.wav" ] && [ -f "$dir/out/out.wav" ]; then
        floor=$(wc -c <"$dir/out/out.wav")
    fi
    # The last 20 KB in steps that meet every buffer boundary at some offset, and the last bytes.
    for n in $(awk -v s="$size" -v f="$floor" 'BEGIN { for (n = s - 20480; n < s - 16; n += 997) if (n > f) print n;
                                        for (n = s - 16; n < s; n++) if (n > f) print n }'); do
        rm -rf "$dir/out" && mkdir "$dir/out"
        if "$limit" "$n" "$qolimiter" "$@" >/dev/null 2>"$dir/err"; then
            # Only right when this run's report came out short enough (its timings vary in
            # length) and is whole: a JSON object to its last line.
            if [ "$name" != report ] || [ "$(tail -c 2 "$target" | od -An -c | tr -d ' ')" != '}\n' ]; then
                echo "$name: the render succeeded with the disk full at byte $n of $size" >&2
                failures=$((failures + 1))
            fi
            continue
        elif ! grep -qF "$target" "$dir/err"; then
            echo "$name: the disk full at byte $n of $size, the message does not name $target:" >&2
            cat "$dir/err" >&2
            failures=$((failures + 1))
        fi
        left=$(find "$dir/out" -type f | sed "s|$dir/out/||")
        case "$name" in
        report | plot | codec) left=$(echo "$left" | grep -vx "out.wav" || true) ;;
        esac
        if [ -n "$left" ]; then
            echo "$name: the disk full at byte $n of $size left: $left" >&2
            failures=$((failures + 1))
        fi
    done
}

check wav out.wav render "$dir/in.wav" "$dir/out/out.wav"
check aiff out.aiff render "$dir/in.wav" "$dir/out/out.aiff"
check flac out.flac render "$dir/in.wav" "$dir/out/out.flac"
check report report.json render "$dir/tiny.wav" "$dir/out/out.wav" --report "$dir/out/report.json"
check plot plot.png render "$dir/tiny.wav" "$dir/out/out.wav" --plot "$dir/out/plot.png"
check codec out.mp3 render "$dir/tiny.wav" "$dir/out/out.wav" --codec-check mp3 --codec-out "$dir/out/out.mp3"
[ "$failures" -eq 0 ]
