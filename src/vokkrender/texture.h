// Texture images, loaded with SDL_image like the converter measures them,
// as RGBA pixels.
#pragma once
#include <string>

#include "vokkrender/canvas.h"

// Loads path; false (with the image library's reason in why) when it cannot.
bool loadImage(const std::string &path, Image &out, std::string &why);

// The tile laid over a panel whose image is missing: diagonal stripes,
// HATCH_PERIOD map pixels apart, the rest transparent.
Image hatchTile();
