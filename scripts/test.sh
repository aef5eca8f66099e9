#!/bin/sh
# Builds and runs every test twice: a normal build, then one under
# AddressSanitizer and UndefinedBehaviorSanitizer; then runs every fuzz target
# for a bounded time (scripts/fuzz.sh). Ends with the fuzzing summary.
set -eu
cd "$(dirname "$0")/.."
sh scripts/setup.sh
JOBS=$(nproc 2>/dev/null || echo 2)

cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZ2V_WERROR=ON >/dev/null
cmake --build build/release -j "$JOBS"
cmake -S . -B build/sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZ2V_SANITIZE=ON \
      -DZ2V_WERROR=ON -DZ2V_BENCHMARKS=OFF >/dev/null
cmake --build build/sanitize -j "$JOBS"

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
STATUS=0
echo "== tests (release build)"
(cd build/release && ctest -j "$JOBS" --output-on-failure) || STATUS=1
echo "== tests (AddressSanitizer + UndefinedBehaviorSanitizer build)"
(cd build/sanitize && ctest -j "$JOBS" --output-on-failure) || STATUS=1
echo "== fuzzing (clang, libFuzzer with ASan + UBSan: ${FUZZ_TIME:-60} s per target, fixed seed)"
sh scripts/fuzz.sh || STATUS=1
exit $STATUS
