#!/bin/sh
# Builds the programs, the browser page and the Debian package
# out/zarn2vokk_VERSION_amd64.deb (install it with: apt install
# ./out/zarn2vokk_*_amd64.deb); the page lands in /usr/share/zarn2vokk.
# Z2V_JOBS sets the number of parallel jobs (default: every processor).
set -eu
cd "$(dirname "$0")/.."
# cpack works out the Depends with dpkg-shlibdeps (dpkg-dev), which needs file.
sh scripts/setup.sh dpkg-dev file
sh scripts/setup-web.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZ2V_WEB=ON >/dev/null
cmake --build build/release -j "${Z2V_JOBS:-$(nproc 2>/dev/null || echo 2)}" >/dev/null
mkdir -p out
STAGE=$(pwd)/out/.package
rm -rf "$STAGE"
(cd build/release && cpack -G DEB -B "$STAGE" >/dev/null)
for DEB in "$STAGE"/*.deb; do
    mv "$DEB" out/
    echo "package: wrote out/$(basename "$DEB")"
done
rm -rf "$STAGE"
