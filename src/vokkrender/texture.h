// Texture images, loaded with SDL_image like the converter measures them,
// as RGBA pixels.
#pragma once
#include <string>

#include "vokkrender/canvas.h"

// Loads path; false (with the image library's reason in why) when it cannot.
bool loadImage(const std::string &path, Image &out, std::string &why);

// Why the image of the texture record named STORED may not be read while
// images are read only under the folder DIR (empty: the current folder): its
// name is absolute, or leaves DIR through "..", or a symbolic link on the way
// leads out of DIR. Empty when it stays within DIR, and for a file that does
// not exist (there is nothing to read). A picture goes to other people: a
// map must not pull in a private image from elsewhere.
std::string outsideTextureFolder(const std::string &stored, const std::string &dir);

// The tile laid over a panel whose image is missing: diagonal stripes,
// HATCH_PERIOD map pixels apart, the rest transparent.
Image hatchTile();
