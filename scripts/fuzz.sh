#!/bin/sh
# Builds the fuzz targets (tests/fuzz/fuzz_*.cpp) with clang and libFuzzer in
# build/fuzz (or FUZZ_BUILD_DIR) and runs them.
#
#   sh scripts/fuzz.sh [TARGET...]         bounded run, as in scripts/test.sh:
#                                          each target FUZZ_TIME seconds (60),
#                                          seed FUZZ_SEED (1), all at once
#   sh scripts/fuzz.sh --long [TARGET...]  long campaign: FUZZ_RUNS executions
#                                          (10000000) per target, spread over
#                                          FUZZ_JOBS processes (4), one target
#                                          after the other
#
# The targets are built with FUZZ_BUILD_JOBS parallel compilations (Z2V_JOBS,
# or 4).
# TARGET is a name such as fuzz_reader; the default is every target. Both
# modes fail on any crash, sanitizer report (leaks included), timeout
# (FUZZ_TIMEOUT seconds for one input, 10), memory beyond 2 GB or broken
# property of the target, and keep the input that set it off under
# build/fuzz/findings/TARGET/. Once the fault is fixed, copy that input into
# tests/fuzz/regressions/SHORT/ (fuzz_reader: regressions/reader/): ctest
# replays those in every build.
#
# Seeds come from tests/fuzz/corpus_SHORT/, else the level files in
# tests/fuzz/corpus/, and from tests/fuzz/grown/SHORT/; new inputs go to
# build/fuzz/corpus/TARGET/, fresh for each bounded run, kept and grown by
# long campaigns. After a campaign, the grown corpus is folded back into the
# tree with
#   build/fuzz/TARGET -merge=1 tests/fuzz/grown/SHORT build/fuzz/corpus/TARGET Long campaigns write
# their logs to build/fuzz/logs/TARGET/ and end with a summary line per
# target: executions, time, coverage (edges and features of the grown corpus),
# findings.
set -eu
cd "$(dirname "$0")/.."
ROOT=$(pwd)

LONG=0
if [ "${1:-}" = "--long" ]; then
    LONG=1
    shift
fi
FUZZ_TIME=${FUZZ_TIME:-60}
FUZZ_SEED=${FUZZ_SEED:-1}
FUZZ_RUNS=${FUZZ_RUNS:-10000000}
FUZZ_JOBS=${FUZZ_JOBS:-4}
FUZZ_TIMEOUT=${FUZZ_TIMEOUT:-10}

sh scripts/setup-tests.sh
B=${FUZZ_BUILD_DIR:-build/fuzz}
CXX=clang++ cmake -S . -B "$B" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZ2V_FUZZ=ON \
    -DZ2V_WERROR=ON -DZ2V_BENCHMARKS=OFF \
    "-DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined" \
    >/dev/null

if [ $# -gt 0 ]; then
    TARGETS="$*"
else
    TARGETS=$(cd tests/fuzz && ls fuzz_*.cpp | sed 's/\.cpp$//')
fi
# shellcheck disable=SC2086
cmake --build "$B" -j "${FUZZ_BUILD_JOBS:-${Z2V_JOBS:-4}}" --target $TARGETS

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:${ASAN_OPTIONS:-}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:${UBSAN_OPTIONS:-}"

# The seed folder of target $1.
seeds_of() {
    if [ -d "$ROOT/tests/fuzz/corpus_${1#fuzz_}" ]; then
        echo "$ROOT/tests/fuzz/corpus_${1#fuzz_}"
    else
        echo "$ROOT/tests/fuzz/corpus"
    fi
}

# The seed folders of target $1: its hand-made seeds, then what the last long
# campaign grew from them (tests/fuzz/grown/SHORT, merged to the inputs that
# add coverage) when that exists.
inputs_of() {
    echo "$(seeds_of "$1")"
    [ -d "$ROOT/tests/fuzz/grown/${1#fuzz_}" ] && echo "$ROOT/tests/fuzz/grown/${1#fuzz_}"
    return 0
}

# Arguments shared by both modes, for target $1: limits, dictionary, where findings go.
common_args() {
    DICT=""
    if [ -f "$ROOT/tests/fuzz/${1#fuzz_}.dict" ]; then
        DICT="-dict=$ROOT/tests/fuzz/${1#fuzz_}.dict"
    elif [ "$(seeds_of "$1")" = "$ROOT/tests/fuzz/corpus" ]; then
        DICT="-dict=$ROOT/tests/fuzz/zarn.dict"
    fi
    echo "-timeout=$FUZZ_TIMEOUT -rss_limit_mb=2048 -max_len=${FUZZ_MAX_LEN:-8192} $DICT" \
         "-artifact_prefix=$ROOT/$B/findings/$1/ -print_final_stats=1"
}

# "edges features" of the corpus folder $2 for target $1.
coverage() {
    "$B/$1" -runs=0 "$2" 2>&1 | sed -n 's/.*INITED cov: \([0-9]*\) ft: \([0-9]*\).*/\1 \2/p' | tail -n 1
}

STATUS=0
if [ $LONG -eq 0 ]; then
    echo "fuzz: running $(echo $TARGETS | wc -w) target(s) for $FUZZ_TIME s each, seed $FUZZ_SEED"
    for T in $TARGETS; do
        C="$B/corpus-bounded/$T"
        rm -rf "$C"
        mkdir -p "$C" "$B/findings/$T" "$B/logs"
        # shellcheck disable=SC2046
        "$B/$T" $(common_args "$T") -seed="$FUZZ_SEED" -max_total_time="$FUZZ_TIME" \
            "$C" $(inputs_of "$T") >"$B/logs/$T.log" 2>&1 &
        echo $! >"$B/$T.pid"
    done
    for T in $TARGETS; do
        if wait "$(cat "$B/$T.pid")"; then
            RUNS=$(sed -n 's/^Done \([0-9]*\) runs in \([0-9]*\) second.*/\1 runs in \2 s/p' "$B/logs/$T.log")
            echo "fuzz: $T: ${RUNS:-?}, no finding"
        else
            STATUS=1
            echo "fuzz: $T: FAILED; the end of its log ($B/logs/$T.log):"
            tail -n 40 "$B/logs/$T.log"
            echo "fuzz: $T: the input is in $B/findings/$T/"
        fi
        rm -f "$B/$T.pid"
    done
    exit $STATUS
fi

for T in $TARGETS; do
    C="$B/corpus/$T"
    L="$B/logs/$T"
    mkdir -p "$C" "$L" "$B/findings/$T"
    rm -f "$L"/fuzz-*.log
    BEFORE=$(ls "$B/findings/$T" | wc -l)
    PER=$(( (FUZZ_RUNS + FUZZ_JOBS - 1) / FUZZ_JOBS ))
    echo "fuzz: $T: $FUZZ_RUNS executions in $FUZZ_JOBS processes of $PER"
    START=$(date +%s)
    # shellcheck disable=SC2046
    (cd "$L" && "$ROOT/$B/$T" $(common_args "$T") \
        -jobs="$FUZZ_JOBS" -workers="$FUZZ_JOBS" -runs="$PER" \
        "$ROOT/$C" $(inputs_of "$T") >/dev/null 2>&1) || true
    END=$(date +%s)
    RUNS=$(cat "$L"/fuzz-*.log | sed -n 's/^Done \([0-9]*\) runs.*/\1/p' | awk '{s += $1} END {print s + 0}')
    FOUND=$(( $(ls "$B/findings/$T" | wc -l) - BEFORE ))
    COV=$(coverage "$T" "$C")
    echo "fuzz: $T: $RUNS executions in $((END - START)) s, corpus $(ls "$C" | wc -l) inputs," \
         "coverage ${COV% *} edges ${COV#* } features, $FOUND finding(s)"
    [ "$FOUND" -eq 0 ] && [ "$RUNS" -ge "$FUZZ_RUNS" ] || STATUS=1
done
exit $STATUS
