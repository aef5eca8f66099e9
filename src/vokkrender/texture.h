// Texture images, loaded with SDL_image like the converter measures them,
// as RGBA pixels.
#pragma once
#include <string>

#include "vokkrender/canvas.h"

// Loads path; false (with the image library's reason in why) when it cannot.
bool loadImage(const std::string &path, Image &out, std::string &why);
