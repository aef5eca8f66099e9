#!/bin/sh
# Builds zarn2vokk and converts the bundled example level into out/HALL.
set -eu
cd "$(dirname "$0")/.."
sh scripts/build.sh
mkdir -p out
cd examples/hall
../../build/release/zarn2vokk hall.qmt ../../out/HALL
echo "example: wrote out/HALL ($(wc -c < ../../out/HALL) bytes)"
