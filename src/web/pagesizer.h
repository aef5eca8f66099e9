// The page's texture sizer for the checks, which size their textures through
// TextureFiles (image/imagefile.h): the module's, set around each check.
#pragma once
#include <string>

#include "analysis/textures.h"

TextureSize pageSize(const std::string &path);
