#include "vokkrender/texture.h"

#include <cstdlib>

#include "vokkrender/model.h"

namespace {

const char *const anywhere = " (--textures-anywhere reads images from anywhere)";

// The canonical form of PATH, or empty when some part of it does not exist.
std::string realPath(const std::string &path)
{
    char *real = ::realpath(path.c_str(), nullptr);
    if (real == nullptr)
        return {};
    std::string s = real;
    std::free(real);
    return s;
}

} // namespace

std::string outsideTextureFolder(const std::string &stored, const std::string &dir)
{
    const std::string name = texturePath(stored, "");
    if (name.empty())
        return {};
    if (name[0] == '/')
        return std::string("the name is absolute, and images are read only under the textures "
                           "folder") + anywhere;
    // Before any file is looked at: "a/../../b" leaves the folder whatever a is.
    int64_t depth = 0;
    for (size_t at = 0; at <= name.size();) {
        size_t end = name.find('/', at);
        if (end == std::string::npos)
            end = name.size();
        const std::string part = name.substr(at, end - at);
        if (part == "..")
            --depth;
        else if (!part.empty() && part != ".")
            ++depth;
        if (depth < 0)
            return std::string("the name leaves the textures folder through \"..\"") + anywhere;
        at = end + 1;
    }
    const std::string folder = realPath(dir.empty() ? "." : dir);
    const std::string file = realPath(texturePath(stored, dir));
    if (folder.empty() || file.empty())
        return {};
    const bool within = folder == "/" ? file.size() > 1
                                      : file.size() > folder.size() &&
                                            file.compare(0, folder.size(), folder) == 0 &&
                                            file[folder.size()] == '/';
    if (!within)
        return std::string("a symbolic link leads out of the textures folder") + anywhere;
    return {};
}

Image hatchTile()
{
    Image t;
    t.width = t.height = HATCH_PERIOD;
    t.pixels.assign(size_t(HATCH_PERIOD * HATCH_PERIOD * 4), 0);
    for (int y = 0; y < HATCH_PERIOD; ++y)
        for (int x = 0; x < HATCH_PERIOD; ++x)
            if ((x + y) % HATCH_PERIOD < HATCH_WIDTH) {
                uint8_t *p = &t.pixels[size_t((y * HATCH_PERIOD + x) * 4)];
                p[0] = HATCH.r;
                p[1] = HATCH.g;
                p[2] = HATCH.b;
                p[3] = 255;
            }
    return t;
}
