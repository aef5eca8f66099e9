#!/bin/sh
# Installs what the tests need (scripts/setup-tests.sh) and what the browser
# page needs (scripts/setup-web.sh), then builds and runs every test three
# times, warnings as errors in each: a Release build with gcc, a Debug build
# with gcc under AddressSanitizer and UndefinedBehaviorSanitizer, and a
# Release build with clang (-O3 shows warnings that -O2 does not). The gcc
# release build also builds the browser page and runs its test in headless
# Chromium; scripts/web.sh must make the same page. Each run ends with
# ctest's summary under a line naming its compiler.
# The formatting is checked first (scripts/format.sh --check).
# Then every fuzz target runs for a bounded time (scripts/fuzz.sh).
# Z2V_JOBS sets the number of parallel jobs (default: every processor).
set -eu
cd "$(dirname "$0")/.."
sh scripts/setup-tests.sh
sh scripts/setup-web.sh
sh scripts/format.sh --check
JOBS=${Z2V_JOBS:-$(nproc 2>/dev/null || echo 2)}

build() { # FOLDER COMPILER CMAKE-OPTION...
    FOLDER=$1 COMPILER=$(command -v "$2")
    shift 2
    # A folder configured with another compiler starts afresh: CMake would
    # otherwise notice the change itself and drop the options given here.
    if [ -f "$FOLDER/CMakeCache.txt" ] &&
        ! grep -qx "CMAKE_CXX_COMPILER:[A-Z]*=$COMPILER" "$FOLDER/CMakeCache.txt"; then
        rm -rf "$FOLDER/CMakeCache.txt" "$FOLDER/CMakeFiles"
    fi
    CXX=$COMPILER cmake -S . -B "$FOLDER" -G Ninja -DZ2V_WERROR=ON -DZ2V_ALL_TESTS=ON "$@" >/dev/null
    cmake --build "$FOLDER" -j "$JOBS"
}
# The inner build of the page (cmake/web.cmake) takes its jobs from here too.
export CMAKE_BUILD_PARALLEL_LEVEL="$JOBS"
build build/release g++ -DCMAKE_BUILD_TYPE=Release -DZ2V_WEB=ON
build build/sanitize g++ -DCMAKE_BUILD_TYPE=Debug -DZ2V_SANITIZE=ON -DZ2V_BENCHMARKS=OFF
build build/clang clang++ -DCMAKE_BUILD_TYPE=Release

# The page through its other route, scripts/web.sh (`cmake --preset web`):
# the same single file as the release build's.
PAGE_DIR=$(mktemp -d)
Z2V_JOBS=$JOBS Z2V_WERROR=1 sh scripts/web.sh "$PAGE_DIR" >/dev/null
if [ "$(ls -A "$PAGE_DIR")" != zarn2vokk.html ] ||
    ! cmp "$PAGE_DIR/zarn2vokk.html" build/release/web/zarn2vokk.html; then
    echo "test.sh: scripts/web.sh did not write the release build's page alone" >&2
    exit 1
fi
rm -rf "$PAGE_DIR"

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
STATUS=0
run() { # FOLDER COMPILER WHAT
    echo "== tests ($3 build, $("$2" --version | head -n 1))"
    (cd "$1" && ctest -j "$JOBS" --output-on-failure) || STATUS=1
}
run build/release g++ "gcc release"
run build/sanitize g++ "gcc AddressSanitizer + UndefinedBehaviorSanitizer"
run build/clang clang++ "clang release"
echo "== fuzzing (clang, libFuzzer with ASan + UBSan: ${FUZZ_TIME:-60} s per target, fixed seed)"
sh scripts/fuzz.sh || STATUS=1
exit $STATUS
