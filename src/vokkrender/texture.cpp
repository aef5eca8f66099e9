#include "vokkrender/texture.h"

#include <SDL.h>
#include <cstdlib>

#include "image/imagefile.h"

#include "vokkrender/model.h"

bool loadImage(const std::string &path, Image &out, std::string &why)
{
    // Only a regular file reaches the image library: a FIFO would block it.
    ImageFile file(path);
    SDL_Surface *src = file.decode();
    if (src == nullptr) {
        why = file.why();
        return false;
    }
    SDL_PixelFormat fmt{};
    fmt.BitsPerPixel = 32;
    fmt.BytesPerPixel = 4;
    const bool little = SDL_BYTEORDER == SDL_LIL_ENDIAN;
    fmt.Rmask = little ? 0x000000FFu : 0xFF000000u;
    fmt.Gmask = little ? 0x0000FF00u : 0x00FF0000u;
    fmt.Bmask = little ? 0x00FF0000u : 0x0000FF00u;
    fmt.Amask = little ? 0xFF000000u : 0x000000FFu;
    fmt.Rshift = little ? 0 : 24;
    fmt.Gshift = little ? 8 : 16;
    fmt.Bshift = little ? 16 : 8;
    fmt.Ashift = little ? 24 : 0;
    fmt.alpha = 255;
    SDL_Surface *rgba = SDL_ConvertSurface(src, &fmt, SDL_SWSURFACE);
    if (rgba == nullptr) {
        why = SDL_GetError();
        SDL_FreeSurface(src);
        return false;
    }
    const bool keyed = (src->flags & SDL_SRCCOLORKEY) != 0;
    Uint8 kr = 0, kg = 0, kb = 0;
    if (keyed)
        SDL_GetRGB(src->format->colorkey, src->format, &kr, &kg, &kb);
    const bool hasAlpha = src->format->Amask != 0 || (src->flags & SDL_SRCALPHA) != 0;
    out.width = rgba->w;
    out.height = rgba->h;
    out.pixels.resize(size_t(out.width * out.height * 4));
    SDL_LockSurface(rgba);
    for (int64_t y = 0; y < out.height; ++y) {
        const auto *row = static_cast<const uint8_t *>(rgba->pixels) + y * rgba->pitch;
        uint8_t *dst = &out.pixels[size_t(y * out.width * 4)];
        for (int64_t x = 0; x < out.width; ++x) {
            const uint8_t *p = row + x * 4;
            dst[0] = p[0];
            dst[1] = p[1];
            dst[2] = p[2];
            dst[3] = hasAlpha ? p[3] : 255;
            if (keyed && p[0] == kr && p[1] == kg && p[2] == kb)
                dst[3] = 0;
            dst += 4;
        }
    }
    SDL_UnlockSurface(rgba);
    SDL_FreeSurface(rgba);
    SDL_FreeSurface(src);
    return true;
}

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
