#!/bin/sh
# The browser page against the native converter (not part of the test
# command): builds a Release tree with the page in build/bench, then times
# both, alternating, on a 100000-tile level, on a folder of 50 levels and on
# one of 300 small ones, in each engine, and measures the memory of the
# engine's processes that render the page
# (see tests/bench/web/web_bench.cpp). ENGINE chooses the engines, separated
# by commas: chromium, firefox, webkit (default: every one installed). RUNS
# sets the runs of each (default 5); BASELINE_PAGE, another build of the
# page, is timed in the same alternation.
# Z2V_BENCH_LARGE=1 times the large level alone (a quick comparison).
# The machine may be busy: only the ratios of one run mean anything.
set -eu
cd "$(dirname "$0")/.."
sh scripts/setup.sh
sh scripts/setup-web.sh
. scripts/benchlib.sh
if [ -z "${ENGINE:-}" ]; then
    ENGINE=
    command -v chromium >/dev/null 2>&1 && ENGINE=chromium
    command -v firefox-esr >/dev/null 2>&1 && ENGINE=${ENGINE:+$ENGINE,}firefox
    command -v WebKitWebDriver >/dev/null 2>&1 && command -v Xvfb >/dev/null 2>&1 &&
        ENGINE=${ENGINE:+$ENGINE,}webkit
    [ -n "$ENGINE" ] || { echo "bench_web.sh: no browser installed" >&2; exit 1; }
fi
cmake -S . -B "$B" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZ2V_BENCHMARKS=ON -DZ2V_WEB=ON >/dev/null
cmake --build "$B" -j "$JOBS" --target zarn2vokk zarncheck z2v-genlevel z2v-webbench webpage >/dev/null
"$B/z2v-webbench" "$ENGINE" "$ROOT/$B/web/zarn2vokk.html" "$ROOT/$B/zarn2vokk" "$ROOT/$B/zarncheck" "$ROOT/$B/z2v-genlevel" "${RUNS:-5}" ${BASELINE_PAGE:+"$BASELINE_PAGE"}
