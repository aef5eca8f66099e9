// Writes a scene as a standalone SVG map viewer: one element per record with
// its vokkdump line as tooltip, textures embedded as PNG, and a script for
// zoom, pan, selection and layers.
#pragma once
#include <cstdio>

#include "mapread/source.h"
#include "vokkrender/scene.h"

namespace zarn2vokk {

// Writes to f, reading the records' lines from source, the map the scene's
// model was read from; false when a write failed (errno tells why).
bool writeSvg(std::FILE *f, const Scene &scene, mapread::MapSource &source);

}  // namespace zarn2vokk
