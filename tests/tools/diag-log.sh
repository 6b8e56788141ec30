#!/bin/sh
# qolimiter leaves no diagnostic log unless QOLIMITER_DIAG_LOG=1 asks for one; asked 30 times, as
# a batch over a library would, the diagnostics folder keeps the newest 20 logs, and the log of a
# process that still runs stays however old it is.
#   diag-log.sh QOLIMITER
set -eu
dir=$(mktemp -d)
sleeper=""
trap '[ -z "$sleeper" ] || kill "$sleeper"; rm -rf "$dir"' EXIT
diag="$dir/config/Qo Audio/diag"
XDG_CONFIG_HOME="$dir/config" "$1" presets >/dev/null
if [ -e "$diag" ]; then
    echo "a diagnostic log was written unasked:" >&2
    ls -R "$dir/config" >&2
    exit 1
fi

sleep 600 &
sleeper=$!
mkdir -p "$diag"
echo "still written" >"$diag/QoLimiter-$sleeper.log"
touch -d "2020-01-01" "$diag/QoLimiter-$sleeper.log"
i=0
while [ $i -lt 30 ]; do
    XDG_CONFIG_HOME="$dir/config" QOLIMITER_DIAG_LOG=1 "$1" presets >/dev/null
    i=$((i + 1))
done
count=$(find "$diag" -name 'QoLimiter-*.log' | wc -l)
if [ "$count" -ne 20 ] || [ ! -f "$diag/QoLimiter-$sleeper.log" ]; then
    echo "after 30 runs the diagnostics folder holds $count logs (20 expected, the running process's among them):" >&2
    ls -l "$diag" >&2
    exit 1
fi
