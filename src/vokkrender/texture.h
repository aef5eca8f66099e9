// Texture images, loaded with SDL_image like the converter measures them,
// as RGBA pixels.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <utility>

#include "image/imagefile.h"
#include "vokkrender/canvas.h"

namespace zarn2vokk {

// An image is decoded only when its header declares at most this many
// pixels (16384 x 16384, 1 GiB as RGBA): a file of a few kilobytes may
// declare an image of gigabytes.
constexpr int64_t MAX_TEXTURE_PIXELS = int64_t(16384) * 16384;

// What vokkrender decodes of all textures together, as RGBA: beyond it a
// texture is not drawn, so that a map naming a few large images cannot take
// gigabytes (each image may declare up to MAX_TEXTURE_PIXELS).
constexpr int64_t DECODING_BUDGET = int64_t(512) << 20;

class ImageFile;

// The files read so far in one run, by device and inode: each file is
// decoded once, whatever spellings of its name the map holds; the textures
// folder they are read from; and what is left of the decoding budget.
class ImageFiles {
public:
    // Images are read from the folder DIR (empty: the current folder), only
    // beneath it when CONFINED; BUDGET bytes of RGBA are decoded at most.
    explicit ImageFiles(std::string dir = "", bool confined = false,
                        int64_t budget = DECODING_BUDGET);
    ~ImageFiles();
    ImageFiles(const ImageFiles &) = delete;
    ImageFiles &operator=(const ImageFiles &) = delete;

    // Opens PATH, made by texturePath(NAME, DIR), as an ImageFile. When
    // confined, NAME is opened beneath the folder's descriptor, opened once
    // per run, so that the kernel keeps every link, ".." and race inside;
    // a way out fails with linkLeadsOut() as the reason.
    ImageFile open(const std::string &path);
    // Whether the budget left holds a WIDTH x HEIGHT image.
    bool holds(int64_t width, int64_t height) const;
    // Takes such an image from the budget; false (nothing taken) when it
    // does not hold it.
    bool spend(int64_t width, int64_t height);
    // Why an image is not decoded when the budget does not hold it.
    std::string budgetSpent() const;

    std::map<std::pair<uint64_t, uint64_t>, size_t> first;  // file -> texture id
    ImageDecoder decoder;                                   // the run's decoding process

private:
    std::string dir;
    bool confined;
    int64_t budget, left;
    int folder = -1;      // the textures folder, once opened
    int folderError = 0;  // why it could not be opened
};

// Loads PATH, texture ID's image, opened through FILES; false (with the
// image library's reason in why) when it cannot, or when what is left of
// FILES' decoding budget does not hold it. When the file opened is one that
// FILES has seen for an earlier texture, nothing is read: SAME is set to that
// texture's id and the result is that texture's (the caller holds it).
// Otherwise SAME is ID. SIZEDONLY tells a failure for want of a decoder for
// the image's format (ImageFile::sizedOnly).
bool loadImage(const std::string &path, size_t id, ImageFiles &files, size_t &same, Image &out,
               std::string &why, bool &sizedOnly);

// Why the image of the texture record named STORED may not be read while
// images are read only under the textures folder: its name is absolute, or
// leaves the folder through "..". Empty otherwise: symbolic links on the way
// are the kernel's to hold inside when the file is opened (ImageFiles::open).
// A picture goes to other people: a map must not pull in a private image
// from elsewhere.
std::string outsideTextureFolder(const std::string &stored);

// Why an image whose name leads out of the textures folder through a
// symbolic link is not read.
std::string linkLeadsOut();

// The tile laid over a panel whose image is missing: diagonal stripes,
// HATCH_PERIOD map pixels apart, the rest transparent.
Image hatchTile();

}  // namespace zarn2vokk
