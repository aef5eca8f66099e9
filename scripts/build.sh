#!/bin/sh
# Builds the five programs into build/release (after installing what is
# missing): zarn2vokk, zarncheck, zarnport, vokkdump, vokkrender. A Release
# build, as the test command's, so that the two share the folder.
set -eu
cd "$(dirname "$0")/.."
sh scripts/setup.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release -j "${Z2V_JOBS:-$(nproc 2>/dev/null || echo 2)}" \
    --target zarn2vokk zarncheck zarnport vokkdump vokkrender >/dev/null
