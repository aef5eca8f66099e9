#!/bin/sh
# Formats each manual page as man(1) and groff do, with every warning on;
# any warning fails the test.
# Usage: manlint.sh PAGE...
set -u
STATUS=0
for PAGE in "$@"; do
    OUT=$( { MANWIDTH=80 man --warnings -l "$PAGE" >/dev/null; groff -man -ww -z "$PAGE"; } 2>&1)
    if [ -n "$OUT" ]; then
        echo "$PAGE:"
        echo "$OUT"
        STATUS=1
    fi
done
exit $STATUS
