#!/bin/sh
# Builds the browser page: out/web/zarn2vokk.html (or FOLDER/zarn2vokk.html),
# one file with the converter compiled to WebAssembly inside it. Needs
# Debian's emscripten (scripts/setup-web.sh installs it). Also builds
# realparse.js, the real-number reader alone for node, which the page's test
# compares with the native build's.
# Z2V_JOBS sets the number of parallel compilations (default 6);
# Z2V_WERROR=1 makes warnings errors.
# usage: sh scripts/web.sh [FOLDER]
set -eu
cd "$(dirname "$0")/.."
ROOT=$(pwd)
OUT=${1:-out/web}
mkdir -p "$OUT/obj"
OUT=$(cd "$OUT" && pwd)
sh scripts/setup-web.sh
# Debian's emscripten runs its tools with the node on the PATH, which must
# find Debian's JavaScript modules.
export NODE_PATH=/usr/share/nodejs
JOBS=${Z2V_JOBS:-6}

VERSION=$(sed -n 's/^project(zarn2vokk VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
mkdir -p "$OUT/generated"
sed "s/@PROJECT_VERSION@/$VERSION/g" src/version.h.in >"$OUT/generated/version.h.new"
cmp -s "$OUT/generated/version.h.new" "$OUT/generated/version.h" 2>/dev/null ||
    mv "$OUT/generated/version.h.new" "$OUT/generated/version.h"
rm -f "$OUT/generated/version.h.new"

# zarncheck's checks as its CMakeLists.txt lists them, without its command
# line and its child processes, so that a new check file reaches the page too.
ZARNCHECK=$(sed -n 's|^ *\([a-z_]*\.cpp\)$|src/zarncheck/\1|p' src/zarncheck/CMakeLists.txt |
    grep -v -e '/main\.cpp$' -e '/isolate\.cpp$' -e '/options\.cpp$')
# What the page needs: the library entry and the core behind it, the map
# reading and the SVG picture, zarncheck's checks with the level file and
# the image header reader they use, and the page's own glue (src/web, which
# also stands in for the image library).
SOURCES="src/common/failure.cpp src/common/paths.cpp src/format/format.cpp
src/level/level.cpp src/level/reader.cpp src/level/rectindex.cpp src/level/doorwalls.cpp
src/analysis/textures.cpp src/analysis/doors.cpp src/analysis/warnings.cpp
src/mapwriter/binary.cpp src/mapwriter/records.cpp src/mapwriter/triggers.cpp
src/convert/tables.cpp src/convert/writemap.cpp src/convert/triggers.cpp src/core/entry.cpp
src/mapread/source.cpp src/mapread/blocks.cpp src/mapread/records.cpp src/mapread/mapread.cpp
src/vokkrender/model.cpp src/vokkrender/style.cpp src/vokkrender/canvas.cpp src/vokkrender/scene.cpp
src/vokkrender/svg.cpp src/vokkrender/rasterize.cpp
src/files/levelfile.cpp src/image/imagefile.cpp src/image/imageheader.cpp
$ZARNCHECK
src/web/decode.cpp src/web/openimage.cpp src/vokkrender/loadimage.cpp src/vokkrender/texture.cpp src/web/png.cpp src/web/picture.cpp src/web/module.cpp"

# On wasm32 long is 32 bits wide: unsigned 32-bit offsets change sign as they
# become iterator differences, where on 64-bit hosts they widen safely.
# The browser's own exception handling: with the JavaScript-based kind every
# call that may throw goes out through JavaScript and back.
EH=${Z2V_WEB_EH:--fwasm-exceptions}
FLAGS="-std=c++20 -O2 $EH -isystem /usr/include/stb -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wno-sign-conversion"
[ "${Z2V_WERROR:-0}" = 1 ] && FLAGS="$FLAGS -Werror"
export ROOT OUT FLAGS
# Each object is remade when it is older than its source, any header of src/
# or the flags it was compiled with.
printf '%s\n' "$FLAGS" >"$OUT/obj/flags.new"
cmp -s "$OUT/obj/flags.new" "$OUT/obj/flags" || mv "$OUT/obj/flags.new" "$OUT/obj/flags"
rm -f "$OUT/obj/flags.new"
NEWEST=$(ls -t $(find src -name '*.h') "$OUT/generated/version.h" "$OUT/obj/flags" | head -n 1)
export NEWEST
# shellcheck disable=SC2086
printf '%s\n' $SOURCES | xargs -P "$JOBS" -I{} sh -c '
    OBJ="$OUT/obj/$(echo "{}" | tr / _).o"
    if [ ! -f "$OBJ" ] || [ "{}" -nt "$OBJ" ] || [ "$NEWEST" -nt "$OBJ" ]; then
        em++ $FLAGS -I"$ROOT/src" -I"$OUT/generated" -c "$ROOT/{}" -o "$OBJ" || exit 255
    fi'
OBJECTS=$(printf '%s\n' $SOURCES | while read -r S; do echo "$OUT/obj/$(echo "$S" | tr / _).o"; done)

LINK="-O2 $EH -sSINGLE_FILE=1 -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=64MB -sMAXIMUM_MEMORY=4GB"
# shellcheck disable=SC2086
em++ $LINK $OBJECTS -lembind -lworkerfs.js -sMODULARIZE=1 -sEXPORT_NAME=createZarn2vokk \
    -sENVIRONMENT=worker -sEXPORTED_RUNTIME_METHODS=FS -sINCOMING_MODULE_JS_API=print,printErr,texturePixels \
    -o "$OUT/obj/zarn2vokk.js"
python3 scripts/webpage.py web "$OUT/obj/zarn2vokk.js" "$VERSION" "$OUT/zarn2vokk.html"

em++ $FLAGS -I"$ROOT/src" -c tests/web/realparse.cpp -o "$OUT/obj/realparse.o"
em++ -O2 $EH "$OUT/obj/realparse.o" "$OUT/obj/src_level_reader.cpp.o" "$OUT/obj/src_level_level.cpp.o" \
    "$OUT/obj/src_common_failure.cpp.o" "$OUT/obj/src_common_paths.cpp.o" \
    -sENVIRONMENT=node -sNODERAWFS=1 -sSINGLE_FILE=1 -o "$OUT/realparse.js"
