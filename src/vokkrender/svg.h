// Writes a scene as a standalone SVG map viewer: one element per record with
// its vokkdump line as tooltip, textures embedded as PNG, and a script for
// zoom, pan, selection and layers.
#pragma once
#include <cstdio>

#include "mapread/source.h"
#include "vokkrender/scene.h"

namespace zarn2vokk {

// Writes to f, reading the records' lines from source, the map the scene's
// model was read from; false when a write failed (errno tells why). The
// records' text is made on up to `threads` threads (0: renderThreads()),
// the same text whatever their number.
bool writeSvg(std::FILE *f, const Scene &scene, mapread::MapSource &source, int threads = 0);

// The zooms (2^N times) at which the SVG brings back a trigger's step
// number and tag that the picture's scale leaves out; 0 for a label drawn at
// every zoom, or none.
struct LabelZooms {
    int step = 0, tag = 0;
};
LabelZooms labelZooms(const Scene &s, size_t trigger);

}  // namespace zarn2vokk
