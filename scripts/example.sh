#!/bin/sh
# Builds the programs and runs the kit on the bundled example level
# examples/hall: checks it, converts it, lists the map and draws it, into out/;
# then ports the whole example mod examples/mod into out/mod/ with zarnport,
# with its report when the browser page is built.
set -eu
cd "$(dirname "$0")/.."
sh scripts/build.sh
BIN=$(pwd)/build/release
OUT=$(pwd)/out
mkdir -p "$OUT"
# Texture names are relative to the level's folder: run from there.
cd examples/hall
"$BIN/zarncheck" hall.qmt | tee "$OUT/HALL.check"
# The warnings stay on the screen, the progress lines go.
"$BIN/zarn2vokk" hall.qmt "$OUT/HALL" > "$OUT/HALL.log"
grep -vx '[a-z]*\.\.\.' "$OUT/HALL.log" || true
rm -f "$OUT/HALL.log"
"$BIN/vokkdump" "$OUT/HALL" > "$OUT/HALL.txt"
"$BIN/vokkrender" "$OUT/HALL" "$OUT/HALL.png"
cd ../..
# The report is made from the browser page, which only a build with
# -DZ2V_WEB=ON (scripts/web.sh, the test command) holds.
rm -f "$OUT/mod/report.html"  # an earlier run's
if [ -f "$BIN/web/zarn2vokk.html" ]; then
    "$BIN/zarnport" --report examples/mod "$OUT/mod"
else
    "$BIN/zarnport" examples/mod "$OUT/mod"
fi
echo "example: the check in out/HALL.check, the map in out/HALL, its listing in out/HALL.txt, its picture in out/HALL.png; the example mod's maps in out/mod/levels/"
if [ -f "$OUT/mod/report.html" ]; then
    echo "example: the example mod's report in out/mod/report.html (open it in a browser)"
fi
