#!/bin/sh
# Builds the programs into build/release (after installing what is missing).
set -eu
cd "$(dirname "$0")/.."
sh scripts/setup.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/release --target zarn2vokk vokkdump >/dev/null
