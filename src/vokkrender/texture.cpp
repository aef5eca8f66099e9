/*
 * Judges texture names by their text, keeps count of the bytes that decoded images may take, and
 * draws the stripe tile. A refusal is returned as a sentence for the user, and an empty string
 * means the name passed. ImageFiles starts with its whole budget left, and spend lowers it for the
 * rest of the run.
 */
#include "vokkrender/texture.h"

#include <unistd.h>
#include <utility>

#include "vokkrender/model.h"

namespace zarn2vokk {

namespace {

const char *const anywhere = " (--textures-anywhere reads images from anywhere)";

}  // namespace

std::string outsideTextureFolder(const std::string &stored)
{
    const std::string name = texturePath(stored, "");
    if (name.empty())
        return {};
    if (name[0] == '/')
        return std::string("the name is absolute, and images are read only under the textures "
                           "folder") +
               anywhere;
    // Before any file is looked at: "a/../../b" leaves the folder whatever a is.
    int64_t depth = 0;
    // Depth counts the folders below the start: "a/../b" goes 1, 0, 1 and passes. Empty parts and
    // "." leave it unchanged.
    for (size_t at = 0; at <= name.size();) {
        size_t end = name.find('/', at);
        if (end == std::string::npos)
            end = name.size();
        const std::string part = name.substr(at, end - at);
        if (part == "..")
            --depth;
        else if (!part.empty() && part != ".")
            ++depth;
        // Tested after each part, since "../a" ends at depth 0 although it has been outside.
        if (depth < 0)
            return std::string("the name leaves the textures folder through \"..\"") + anywhere;
        at = end + 1;
    }
    return {};
}

std::string linkLeadsOut()
{
    return std::string("a symbolic link leads out of the textures folder") + anywhere;
}

ImageFiles::ImageFiles(std::string folderName, bool onlyBeneath, int64_t most)
    : dir(std::move(folderName)), confined(onlyBeneath), budget(most), left(most)
{
}

ImageFiles::~ImageFiles()
{
    if (folder >= 0)
        ::close(folder);
}

// A zero width skips the division and costs nothing. With 512 MiB left, 16384 x 8192 fits exactly.
bool ImageFiles::holds(int64_t width, int64_t height) const
{
    // Within MAX_TEXTURE_PIXELS the product cannot overflow.
    return width >= 0 && height >= 0 && (width == 0 || height <= MAX_TEXTURE_PIXELS / width) &&
           width * height * 4 <= left;
}

bool ImageFiles::spend(int64_t width, int64_t height)
{
    if (!holds(width, height))
        return false;
    left -= width * height * 4;
    return true;
}

std::string ImageFiles::budgetSpent() const
{
    // Names the whole budget, not the rest: 1048576 gives "1 MiB", 1000000 gives "1000000 bytes".
    const std::string size = budget % (int64_t(1) << 20) == 0
                                 ? std::to_string(budget >> 20) + " MiB"
                                 : std::to_string(budget) + " bytes";
    return "the decoding budget of " + size + " is spent";
}

Image hatchTile()
{
    Image t;
    t.width = t.height = HATCH_PERIOD;
    // All zero means transparent, so the loop sets only the stripes.
    t.pixels.assign(size_t(HATCH_PERIOD * HATCH_PERIOD * 4), 0);
    for (int y = 0; y < HATCH_PERIOD; ++y)
        for (int x = 0; x < HATCH_PERIOD; ++x)
            if ((x + y) % HATCH_PERIOD < HATCH_WIDTH) {
                // Since x + y wraps at the period, stripes join up across the edges of repeated
                // tiles.
                uint8_t *p = &t.pixels[size_t((y * HATCH_PERIOD + x) * 4)];
                p[0] = HATCH.r;
                p[1] = HATCH.g;
                p[2] = HATCH.b;
                p[3] = 255;
            }
    return t;
}

}  // namespace zarn2vokk
