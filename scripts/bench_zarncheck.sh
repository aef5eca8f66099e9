#!/bin/sh
# Times zarncheck against the converter on the same generated level, in the
# same run: RUNS pairs, the order swapped every pair, medians of wall and
# CPU seconds and peak memory, and the median of the per-pair wall ratios.
# Not part of the test command.
#
#   sh scripts/bench_zarncheck.sh               10 pairs, a 1 000 000-tile level
#   RUNS=5 TILES=200000 sh scripts/bench_zarncheck.sh
#
# The machine may be busy: only the ratios of one run mean anything.
set -eu
cd "$(dirname "$0")/.."
RUNS=${RUNS:-10}
TILES=${TILES:-1000000}
JOBS=$(nproc 2>/dev/null || echo 2)
[ "$JOBS" -gt 6 ] && JOBS=6
B=build/bench

cmake -S . -B "$B" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZ2V_BENCHMARKS=ON >/dev/null
cmake --build "$B" -j "$JOBS" --target zarn2vokk zarncheck z2v-genlevel z2v-benchrun >/dev/null
ROOT=$(pwd)
RUN=$ROOT/$B/z2v-benchrun

W=$(mktemp -d "${TMPDIR:-/tmp}/z2vcheckbench.XXXXXX")
trap 'rm -rf "$W"' EXIT INT TERM
mkdir "$W/img"
cp tests/fixtures/images/wall32x32.png "$W/img/a.png"
cp tests/fixtures/images/wall32x16.png "$W/img/b.png"
cp tests/fixtures/images/wall16x32.png "$W/img/c.png"
cd "$W"
"$ROOT/$B/z2v-genlevel" "$TILES" 1 >level.qmt
# zarncheck exits 1 for a level with problems (the generated one has some).
cat >check.sh <<'END'
"$1" -q "$2" >/dev/null
[ $? -le 1 ]
END

median() { # FILE COLUMN
    cut -d' ' -f"$2" "$1" | sort -g | awk '{v[NR]=$1} END {
        if (NR % 2) print v[(NR+1)/2]; else printf "%.4f\n", (v[NR/2]+v[NR/2+1])/2 }'
}
pairratio() { # A B: median over the pairs of A's wall / B's wall
    paste -d' ' "$1" "$2" | awk '{print $1/$4}' | sort -g | awk '{v[NR]=$1} END {
        if (NR % 2) printf "%.2f\n", v[(NR+1)/2]; else printf "%.2f\n", (v[NR/2]+v[NR/2+1])/2 }'
}
conv() { "$RUN" "$ROOT/$B/zarn2vokk" level.qmt out.map >>conv.times; }
check() { "$RUN" sh check.sh "$ROOT/$B/zarncheck" level.qmt >>check.times; }

conv  # warm the page cache
I=0
rm -f ./*.times
while [ "$I" -lt "$RUNS" ]; do
    if [ $((I % 2)) -eq 0 ]; then conv; check; else check; conv; fi
    I=$((I + 1))
done
echo "$TILES tiles ($(wc -c <level.qmt) bytes), $RUNS pairs, order swapped every pair;" \
     "zarncheck found $("$ROOT/$B/zarncheck" -q level.qmt | wc -l) problem lines"
printf '%-12s %9s %9s %10s\n' "" "wall s" "cpu s" "peak KiB"
for P in "converter conv" "zarncheck check"; do
    set -- $P
    printf '%-12s %9s %9s %10s\n' "$1" "$(median "$2.times" 1)" "$(median "$2.times" 2)" \
        "$(median "$2.times" 3)"
done
echo "zarncheck / converter: $(pairratio check.times conv.times)x wall (median of the pairs)"
