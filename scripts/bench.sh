#!/bin/sh
# Whole-process benchmark of the converter (not part of the test command).
# Builds a Release tree in build/bench, generates levels of several sizes and
# times, in the same run and in alternating order, the converter against a
# floor program that reads the same file in one read, parses every line and
# writes as many bytes as the map with the same durability (temporary file,
# fsync, rename, fsync of the folder), and against the same floor without
# the fsyncs. A typical level is timed against a bare SDL_image process that
# loads the same images and writes the same map bytes as durably.
# Prints medians of wall and CPU seconds and peak memory, and the median of
# the per-pair wall ratios.
#
#   sh scripts/bench.sh                 10 runs of each, every size
#   RUNS=5 SIZES="1000 100000" sh scripts/bench.sh
#   BASELINE="old/zarn2vokk other/zarn2vokk" sh scripts/bench.sh
#                                       also times those builds, in the same
#                                       alternation, against this one
#
# The machine may be busy: only the ratios of one run mean anything.
set -eu
cd "$(dirname "$0")/.."
RUNS=${RUNS:-10}
SIZES=${SIZES:-"1000 10000 100000 200000 500000 1000000"}
TYPICAL=${TYPICAL:-200}
BASELINE=${BASELINE:-}
. scripts/benchlib.sh

cmake -S . -B "$B" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZ2V_BENCHMARKS=ON >/dev/null
cmake --build "$B" -j "$JOBS" --target zarn2vokk z2v-genlevel z2v-floor z2v-sdlfloor \
      z2v-benchrun >/dev/null
CONV=$ROOT/$B/zarn2vokk
RUN=$ROOT/$B/z2v-benchrun
# Absolute paths of the other builds, and a short name for each.
BASES=
for P in $BASELINE; do
    BASES="$BASES $(cd "$(dirname "$P")" && pwd)/$(basename "$P")"
done

scratchFolder z2vbench
cd "$W"

# measure NAME COMMAND...: one timed run appended to NAME.times
measure() {
    NAME=$1
    shift
    "$RUN" "$@" >>"$NAME.times" || { echo "bench: $NAME failed: $*" >&2; exit 1; }
}
# One timed run of each of the other builds on level.qmt.
measurebases() {
    K=0
    for P in $BASES; do
        K=$((K + 1))
        measure "base$K" "$P" level.qmt base.map
    done
}
# The other builds' rows and the converter's wall ratio against each.
baserows() {
    K=0
    for P in $BASES; do
        K=$((K + 1))
        row "base $K" "base$K"
    done
}
baseratios() {
    K=0
    for P in $BASES; do
        K=$((K + 1))
        echo "converter / base $K ($P): $(pairratio conv.times "base$K.times")x wall"
    done
}

echo "runs: $RUNS of each, alternating; medians; peak memory in KiB"
for N in $SIZES; do
    "$ROOT/$B/z2v-genlevel" "$N" 1 >level.qmt
    "$CONV" level.qmt out.map >/dev/null
    SIZE=$(wc -c <out.map)
    rm -f ./*.times
    I=0
    while [ "$I" -lt "$RUNS" ]; do
        measure conv "$CONV" level.qmt out.map
        measure floor "$ROOT/$B/z2v-floor" level.qmt floor.map "$SIZE"
        measure nosync "$ROOT/$B/z2v-floor" --no-sync level.qmt floor.map "$SIZE"
        measurebases
        I=$((I + 1))
    done
    echo
    echo "== $N tiles ($(wc -c <level.qmt) bytes in, $SIZE bytes out)"
    printf '%-14s %9s %9s %10s\n' "" "wall s" "cpu s" "peak KiB"
    row converter conv
    row floor floor
    row "floor, no sync" nosync
    baserows
    echo "converter / floor: $(pairratio conv.times floor.times)x wall;" \
         "/ floor without sync: $(pairratio conv.times nosync.times)x"
    baseratios
    median conv.times 1 >"wall.$N"
done

# Doubling a level's size: the converter's median wall time, big / half.
for P in "100000 200000" "500000 1000000"; do
    set -- $P
    if [ -f "wall.$1" ] && [ -f "wall.$2" ]; then
        echo "doubling $1 -> $2 tiles: $(awk -v a="$(cat "wall.$1")" -v b="$(cat "wall.$2")" \
            'BEGIN {printf "%.2f", b/a}')x wall"
    fi
done

# A typical level against a bare SDL_image process with the same images.
"$ROOT/$B/z2v-genlevel" "$TYPICAL" 2 >level.qmt
"$CONV" level.qmt out.map >/dev/null
cp out.map bytes.map
rm -f ./*.times
I=0
while [ "$I" -lt "$RUNS" ]; do
    measure conv "$CONV" level.qmt out.map
    measure sdl "$ROOT/$B/z2v-sdlfloor" bytes.map sdl.map img/a.png img/b.png img/c.png
    measurebases
    I=$((I + 1))
done
echo
echo "== typical level: $TYPICAL tiles, 3 images"
printf '%-14s %9s %9s %10s\n' "" "wall s" "cpu s" "peak KiB"
row converter conv
row "SDL_image" sdl
baserows
echo "converter / SDL_image process: $(pairratio conv.times sdl.times)x wall"
baseratios
exit 0
