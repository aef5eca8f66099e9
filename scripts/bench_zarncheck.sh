#!/bin/sh
# Times zarncheck against the converter on the same generated level, in the
# same run: RUNS pairs, the order changed every pair, medians of wall and
# CPU seconds and peak memory, and the median of the per-pair wall ratios.
# Not part of the test command.
#
#   sh scripts/bench_zarncheck.sh               10 pairs, a 1 000 000-tile level
#   RUNS=5 TILES=200000 sh scripts/bench_zarncheck.sh
#   MISTAKES=3 sh scripts/bench_zarncheck.sh    zarncheck on the level with three
#                                               mistakes (a line left out, one
#                                               doubled, one added, a quarter,
#                                               a half and three quarters in),
#                                               the converter on it as it was
#   BASELINE="old/zarncheck" sh scripts/bench_zarncheck.sh
#                                               also times those builds of
#                                               zarncheck, in the same
#                                               alternation, against this one
#
# The machine may be busy: only the ratios of one run mean anything.
set -eu
cd "$(dirname "$0")/.."
RUNS=${RUNS:-10}
TILES=${TILES:-1000000}
BASELINE=${BASELINE:-}
MISTAKES=${MISTAKES:-0}
. scripts/benchlib.sh

cmake -S . -B "$B" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZ2V_BENCHMARKS=ON >/dev/null
cmake --build "$B" -j "$JOBS" --target zarn2vokk zarncheck z2v-genlevel z2v-benchrun >/dev/null
RUN=$ROOT/$B/z2v-benchrun
# Absolute paths of the other builds.
BASES=
for P in $BASELINE; do
    BASES="$BASES $(cd "$(dirname "$P")" && pwd)/$(basename "$P")"
done

scratchFolder z2vcheckbench
cd "$W"
"$ROOT/$B/z2v-genlevel" "$TILES" 1 >clean.qmt
if [ "$MISTAKES" -gt 0 ]; then
    N=$(wc -l <clean.qmt)
    sed -e "$((N / 4))d" -e "$((N / 2))p" -e "$((3 * N / 4))a 7" clean.qmt >level.qmt
else
    cp clean.qmt level.qmt
fi
# zarncheck exits 1 for a level with problems (the generated one has some).
cat >check.sh <<'END'
"$1" -q "$2" >/dev/null
[ $? -le 1 ]
END

conv() { "$RUN" "$ROOT/$B/zarn2vokk" clean.qmt out.map >>conv.times; }
check() { "$RUN" sh check.sh "$ROOT/$B/zarncheck" level.qmt >>check.times; }
bases() {
    K=0
    for P in $BASES; do
        K=$((K + 1))
        "$RUN" sh check.sh "$P" level.qmt >>"base$K.times"
    done
}

conv  # warm the page cache
I=0
rm -f ./*.times
while [ "$I" -lt "$RUNS" ]; do
    # Each of zarncheck and the other builds comes right after the
    # converter (whose map is synced) as often as the other.
    case $((I % 4)) in
    0) conv; check; bases ;;
    1) bases; check; conv ;;
    2) conv; bases; check ;;
    *) check; bases; conv ;;
    esac
    I=$((I + 1))
done
echo "$TILES tiles ($(wc -c <level.qmt) bytes, $MISTAKES mistakes), $RUNS pairs, order changed every pair;" \
     "zarncheck found $("$ROOT/$B/zarncheck" -q level.qmt | wc -l) problem lines"
printf '%-14s %9s %9s %10s\n' "" "wall s" "cpu s" "peak KiB"
row converter conv
row zarncheck check
K=0
for P in $BASES; do
    K=$((K + 1))
    row "base $K" "base$K"
done
echo "zarncheck / converter: $(pairratio check.times conv.times)x wall (median of the pairs)"
K=0
for P in $BASES; do
    K=$((K + 1))
    echo "zarncheck / base $K ($P): $(pairratio check.times "base$K.times")x wall"
done
