#!/bin/sh
# Installs what building the programs needs (scripts/setup.sh) and what the
# browser page needs beyond it, only what is missing: Debian's WebAssembly
# compiler (emscripten, with the node it runs its tools on), stb_image
# (libstb-dev: the page decodes the images the browser does not with it) and
# Python (the page is put together by scripts/webpage.py). Its test needs Chromium,
# which scripts/setup-tests.sh installs.
set -eu
cd "$(dirname "$0")/.."
exec sh scripts/setup.sh emscripten libstb-dev python3
