#!/bin/sh
# Formats the C++ of src/ and tests/ by .clang-format (Debian's clang-format,
# installed by scripts/setup-tests.sh); with --check, changes nothing and
# fails naming each file and line that differs, for scripts/test.sh.
# Z2V_JOBS sets the number of parallel jobs (default: every processor).
set -eu
cd "$(dirname "$0")/.."
case "${1:-}" in
--check) MODE="--dry-run --Werror" ;;
"") MODE="-i" ;;
*)
    echo "usage: sh scripts/format.sh [--check]" >&2
    exit 2
    ;;
esac
command -v clang-format >/dev/null || sh scripts/setup.sh clang-format
JOBS=${Z2V_JOBS:-$(nproc 2>/dev/null || echo 2)}
# Tracked files only: a build folder or a scratch file is not ours to format.
# shellcheck disable=SC2086
git ls-files -z -- 'src/*.cpp' 'src/*.h' 'tests/*.cpp' 'tests/*.h' |
    xargs -0 -P "$JOBS" -n 16 clang-format --style=file $MODE || {
    echo "format: the files above differ from .clang-format; sh scripts/format.sh formats them" >&2
    exit 1
}
