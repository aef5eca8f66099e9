#!/bin/sh
# Times zarnport against the by-hand loop it replaces, in the same run,
# alternating, the order swapped every pair; medians of wall and CPU seconds
# and peak memory (of the largest process), and the median of the per-pair
# wall ratios. Not part of the test command.
#   1. a mod of LEVELS generated levels of TILES tiles each: zarnport -j PJOBS
#      against the loop "zarncheck -q LEVEL; zarn2vokk LEVEL MAP" level by
#      level, serial;
#   2. one level of BIG tiles: zarnport against zarncheck then the converter.
#
#   sh scripts/bench_zarnport.sh        10 pairs, 50 x 2000 tiles, 1 000 000 tiles, -j 8
#   RUNS=5 LEVELS=20 BIG=200000 PJOBS=4 sh scripts/bench_zarnport.sh
#
# The machine may be busy: only the ratios of one run mean anything.
set -eu
cd "$(dirname "$0")/.."
RUNS=${RUNS:-10}
LEVELS=${LEVELS:-50}
TILES=${TILES:-2000}
BIG=${BIG:-1000000}
PJOBS=${PJOBS:-8}
. scripts/benchlib.sh

cmake -S . -B "$B" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZ2V_BENCHMARKS=ON >/dev/null
cmake --build "$B" -j "$JOBS" --target zarn2vokk zarncheck zarnport z2v-genlevel z2v-benchrun >/dev/null
RUN=$ROOT/$B/z2v-benchrun
BIN=$ROOT/$B

scratchFolder z2vportbench
cd "$W"
mkdir -p mod/levels big/levels
mv img mod/img
cp -r mod/img big/img
I=1
while [ "$I" -le "$LEVELS" ]; do
    "$BIN/z2v-genlevel" "$TILES" "$I" >"mod/levels/l$I.qmt"
    I=$((I + 1))
done
"$BIN/z2v-genlevel" "$BIG" 1 >big/levels/big.qmt
# The loop of the README, from the mod's top; the generated levels have
# warnings, no error, so every one is converted either way.
cat >loop.sh <<'END'
cd "$2" && mkdir -p maps || exit 1
for f in levels/*.qmt; do
    "$1/zarncheck" -q "$f" >/dev/null
    [ $? -le 1 ] || exit 1
    "$1/zarn2vokk" "$f" "maps/$(basename "$f" .qmt)" >/dev/null || exit 1
done
END
cat >port.sh <<'END'
"$1/zarnport" -q -j "$3" "$2" "$2/ported" >/dev/null
[ $? -le 1 ]
END

loop() { "$RUN" sh loop.sh "$BIN" "$1" >>"$2.times"; }
port() { "$RUN" sh port.sh "$BIN" "$1" "$PJOBS" >>"$2.times"; }

pairs() { # FOLDER NAME
    loop "$1" "$2-loop"  # warm the page cache
    rm -f "$2-loop.times"
    I=0
    while [ "$I" -lt "$RUNS" ]; do
        if [ $((I % 2)) -eq 0 ]; then loop "$1" "$2-loop"; port "$1" "$2-port"
        else port "$1" "$2-port"; loop "$1" "$2-loop"; fi
        I=$((I + 1))
    done
}
pairs mod mod
pairs big big
# The maps are the same either way.
for m in mod/maps/*; do cmp "$m" "mod/ported/levels/$(basename "$m")"; done
cmp big/maps/big big/ported/levels/big

echo "$RUNS pairs, order swapped every pair; zarnport -j $PJOBS on $(nproc) processors"
printf '%-22s %9s %9s %10s\n' "" "wall s" "cpu s" "peak KiB"
row "loop, $LEVELS x $TILES" mod-loop
row "zarnport, $LEVELS x $TILES" mod-port
echo "zarnport / loop: $(pairratio mod-port.times mod-loop.times)x wall (median of the pairs)"
row "check+convert, $BIG" big-loop
row "zarnport, $BIG" big-port
echo "zarnport / check+convert: $(pairratio big-port.times big-loop.times)x wall (median of the pairs)"
