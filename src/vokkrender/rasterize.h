// Draws a scene into an RGBA picture, for the PNG.
#pragma once
#include "vokkrender/canvas.h"
#include "vokkrender/scene.h"

namespace zarn2vokk {

Canvas rasterize(const Scene &scene);

}  // namespace zarn2vokk
