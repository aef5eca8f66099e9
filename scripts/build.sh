#!/bin/sh
# Builds the four programs into build/release (after installing what is
# missing): zarn2vokk, zarncheck, vokkdump, vokkrender.
set -eu
cd "$(dirname "$0")/.."
sh scripts/setup.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/release -j "${Z2V_JOBS:-$(nproc 2>/dev/null || echo 2)}" \
    --target zarn2vokk zarncheck vokkdump vokkrender >/dev/null
