#!/bin/sh
# Remakes examples/dense/after.png (vokkrender's defaults on the dense
# generated level, from the bundled example's folder, whose textures it
# names) and examples/dense/selected.png (its SVG in headless Chromium,
# 1200 x 885, opened as dense.svg#t24).
# usage: scripts/dense_pictures.sh [BUILD_DIR]   (default build/release)
set -eu
cd "$(dirname "$0")/.."
BUILD=$(cd "${1:-build/release}" && pwd)
ROOT=$(pwd)
TMP=$(mktemp -d)
trap 'rm -rf "$TMP"' EXIT
python3 scripts/dense_level.py "$TMP/dense.qmt"
# The level's texture names are the bundled example's: converted and drawn
# from its folder.
(cd examples/hall && "$BUILD/zarn2vokk" "$TMP/dense.qmt" "$TMP/DENSE" >/dev/null &&
    "$BUILD/vokkrender" "$TMP/DENSE" "$ROOT/examples/dense/after.png" &&
    "$BUILD/vokkrender" "$TMP/DENSE" "$TMP/dense.svg")
chromium --headless --no-sandbox --disable-gpu --hide-scrollbars --window-size=1200,885 \
    --screenshot="$ROOT/examples/dense/selected.png" "file://$TMP/dense.svg#t24" 2>/dev/null
