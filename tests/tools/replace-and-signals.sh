#!/bin/sh
# What qolimiter does to a file it replaces and to its temporaries when it is stopped: a
# write-protected target is refused unless --force (also for root); a replaced file keeps its mode
# and owner; INT, TERM, HUP and PIPE stop a render and leave no temporary behind.
#   replace-and-signals.sh QOLIMITER
set -eu
qolimiter="$1"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
failures=0
fail() {
    echo "$*" >&2
    failures=$((failures + 1))
}
sox -n -r 44100 -b 24 -c 2 "$dir/in.wav" synth 1 pinknoise vol 0.5

echo "not audio" >"$dir/protected.wav"
chmod 444 "$dir/protected.wav"
if "$qolimiter" render "$dir/in.wav" "$dir/protected.wav" >/dev/null 2>"$dir/err"; then
    fail "a write-protected target was replaced without --force"
elif ! grep -q "write-protected" "$dir/err" || [ "$(cat "$dir/protected.wav")" != "not audio" ]; then
    fail "refusing a write-protected target: $(cat "$dir/err")"
fi
"$qolimiter" render "$dir/in.wav" "$dir/protected.wav" --force >/dev/null
[ "$(stat -c %a "$dir/protected.wav")" = 444 ] || fail "--force changed the mode to $(stat -c %a "$dir/protected.wav")"

if [ "$(id -u)" -eq 0 ]; then
    echo "theirs" >"$dir/theirs.wav"
    chown nobody:nogroup "$dir/theirs.wav"
    chmod 640 "$dir/theirs.wav"
    "$qolimiter" render "$dir/in.wav" "$dir/theirs.wav" >/dev/null
    [ "$(stat -c '%U:%G %a' "$dir/theirs.wav")" = "nobody:nogroup 640" ] ||
        fail "replacing gave $(stat -c '%U:%G %a' "$dir/theirs.wav"), not nobody:nogroup 640"
else
    echo "not root: the owner's case is skipped"
fi

# A minute of audio with a loudness search and a codec check takes a few seconds.
sox -n -r 48000 -b 24 -c 2 "$dir/long.wav" synth 60 pinknoise vol 0.5
for signal in INT TERM HUP PIPE; do
    rm -f "$dir/out.wav"
    "$qolimiter" render "$dir/long.wav" "$dir/out.wav" --target-lufs -10 --codec-check opus \
        --codec-out "$dir/out.opus" --report "$dir/out.json" >/dev/null 2>&1 &
    pid=$!
    sleep 0.5
    kill -s "$signal" "$pid"
    status=0
    wait "$pid" || status=$?
    left=$(find "$dir" -name '.*' -type f)
    [ -z "$left" ] || fail "$signal left $left"
    [ "$status" -gt 128 ] || fail "$signal: the render ended with status $status"
    [ ! -e "$dir/out.wav" ] || fail "$signal: an output was written"
done
[ "$failures" -eq 0 ]
