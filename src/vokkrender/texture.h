// Texture images, loaded with SDL_image like the converter measures them,
// as RGBA pixels.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <utility>

#include "image/imagefile.h"
#include "vokkrender/canvas.h"

// An image is decoded only when its header declares at most this many
// pixels (16384 x 16384, 1 GiB as RGBA): a file of a few kilobytes may
// declare an image of gigabytes.
constexpr int64_t MAX_TEXTURE_PIXELS = int64_t(16384) * 16384;

// The files read so far in one run, by device and inode: each file is
// decoded once, whatever spellings of its name the map holds.
struct ImageFiles {
    std::map<std::pair<uint64_t, uint64_t>, size_t> first;  // file -> texture id
    ImageDecoder decoder;  // the run's decoding process
};

// Loads PATH, texture ID's image; false (with the image library's reason in
// why) when it cannot. When the file opened is one that FILES has seen for
// an earlier texture, nothing is read: SAME is set to that texture's id and
// the result is that texture's (the caller holds it). Otherwise SAME is ID.
bool loadImage(const std::string &path, size_t id, ImageFiles &files, size_t &same, Image &out,
               std::string &why);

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
