// PNG output through libpng.
#pragma once
#include <cstdio>
#include <string>

#include "vokkrender/canvas.h"

namespace zarn2vokk {

// Writes img to f; false with libpng's reason in why.
bool writePng(std::FILE *f, const Image &img, std::string &why);
// The PNG file of img in memory (for the SVG's embedded textures).
std::string encodePng(const Image &img);

}  // namespace zarn2vokk
