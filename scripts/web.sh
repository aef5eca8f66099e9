#!/bin/sh
# Builds the browser page: out/web/zarn2vokk.html (or FOLDER/zarn2vokk.html),
# one file with the converter compiled to WebAssembly inside it. The build is
# CMake's with Debian's emscripten (`cmake --preset web`, in build/web;
# scripts/setup-web.sh installs emscripten); this configures it, builds it
# and copies the page, which is all the folder holds.
# Z2V_JOBS sets the number of parallel compilations (default 6);
# Z2V_WERROR=1 makes warnings errors.
# usage: sh scripts/web.sh [FOLDER]
set -eu
cd "$(dirname "$0")/.."
OUT=${1:-out/web}
sh scripts/setup-web.sh
WERROR=OFF
[ "${Z2V_WERROR:-0}" = 1 ] && WERROR=ON
cmake --preset web -DZ2V_WERROR="$WERROR" >/dev/null
cmake --build --preset web -j "${Z2V_JOBS:-6}"
mkdir -p "$OUT"
# What an earlier build left beside the page.
rm -rf "$OUT/obj" "$OUT/generated" "$OUT/realparse.js"
cp build/web/web/zarn2vokk.html "$OUT/zarn2vokk.html.tmp"
mv "$OUT/zarn2vokk.html.tmp" "$OUT/zarn2vokk.html"
