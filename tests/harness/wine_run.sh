#!/usr/bin/env bash
# Runs a Windows test program under wine64 (the x64 tree's emulator). Now and then Wine here
# fails to start a process at all: it exits at once without printing a line. Such a start is
# tried once more, and said so on stderr. A program that printed anything has started, and its
# result stands: it is never run again.
out=$(mktemp) || exit 1
trap 'rm -f "$out"' EXIT
for attempt in 1 2; do
    # Through tee, so that a program stopped at its time limit has shown what it printed.
    /usr/lib/wine/wine64 "$@" | tee "$out"
    rc=${PIPESTATUS[0]}
    if [ "$rc" = 0 ] || [ -s "$out" ] || [ "$attempt" = 2 ]; then
        exit "$rc"
    fi
    echo "wine_run: $1 ended with $rc before its first line; starting it once more" >&2
done
