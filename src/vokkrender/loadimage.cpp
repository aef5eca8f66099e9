// Texture images decoded with SDL_image, apart from the rest of texture.cpp
// so that the browser build can put the page's decoded pixels in their place.
#include "vokkrender/texture.h"

#include <SDL.h>
#include <algorithm>

#include "image/imagefile.h"

namespace {

// Rows Y0 to Y1 of SRC (locked) converted to FMT: through a surface over
// those rows of SRC's own pixels, converted as the whole would be (the image
// library's conversion drops the colour key and surface alpha for the copy).
SDL_Surface *convertRows(SDL_Surface *src, int y0, int y1, SDL_PixelFormat &fmt)
{
    const SDL_PixelFormat *f = src->format;
    if (f->BitsPerPixel < 8)
        return y0 == 0 && y1 == src->h ? SDL_ConvertSurface(src, &fmt, SDL_SWSURFACE) : nullptr;
    SDL_Surface *rows = SDL_CreateRGBSurfaceFrom(static_cast<uint8_t *>(src->pixels) + int64_t(y0) * src->pitch,
                                                 src->w, y1 - y0, f->BitsPerPixel, src->pitch,
                                                 f->Rmask, f->Gmask, f->Bmask, f->Amask);
    if (rows == nullptr)
        return nullptr;
    if (f->palette != nullptr && rows->format->palette != nullptr)
        SDL_SetColors(rows, f->palette->colors, 0, f->palette->ncolors);
    SDL_Surface *r = SDL_ConvertSurface(rows, &fmt, SDL_SWSURFACE);
    SDL_FreeSurface(rows);
    return r;
}

} // namespace

bool loadImage(const std::string &path, size_t id, ImageFiles &files, size_t &same, Image &out,
               std::string &why)
{
    same = id;
    // Only a regular file reaches the image library: a FIFO would block it.
    ImageFile file = files.open(path);
    if (!file.ok()) {
        why = file.why();
        return false;
    }
    const auto [device, inode] = file.identity();
    const auto [at, fresh] = files.first.emplace(std::pair<uint64_t, uint64_t>(device, inode), id);
    if (!fresh) {
        same = at->second;
        return true;
    }
    const ImageSize declared = file.declaredSize();
    if (declared.known && declared.width > 0 && declared.height > 0 &&
        declared.width > MAX_TEXTURE_PIXELS / declared.height) {
        why = "the image is " + std::to_string(declared.width) + " x " +
              std::to_string(declared.height) + " pixels, more than the " +
              std::to_string(MAX_TEXTURE_PIXELS) + " (16384 x 16384) that vokkrender decodes";
        return false;
    }
    if (declared.known && !files.holds(declared.width, declared.height)) {
        why = files.budgetSpent();
        return false;
    }
    SDL_Surface *src = file.decode();
    if (src == nullptr) {
        why = file.why();
        return false;
    }
    if (!files.spend(src->w, src->h)) {
        SDL_FreeSurface(src);
        why = files.budgetSpent();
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
    const bool keyed = (src->flags & SDL_SRCCOLORKEY) != 0;
    Uint8 kr = 0, kg = 0, kb = 0;
    if (keyed)
        SDL_GetRGB(src->format->colorkey, src->format, &kr, &kg, &kb);
    const bool hasAlpha = src->format->Amask != 0 || (src->flags & SDL_SRCALPHA) != 0;
    out.width = src->w;
    out.height = src->h;
    out.pixels.resize(size_t(out.width * out.height * 4));
    SDL_LockSurface(src);
    // A few megabytes of rows at a time, so that the image is never held
    // three times over (decoded, converted, kept).
    const int64_t band = src->format->BitsPerPixel < 8
                             ? std::max<int64_t>(1, out.height)
                             : std::max<int64_t>(1, (int64_t(16) << 20) / std::max<int64_t>(1, out.width * 4));
    bool converted = true;
    for (int64_t y0 = 0; y0 < out.height && converted; y0 += band) {
        const int64_t y1 = std::min(out.height, y0 + band);
        SDL_Surface *rgba = convertRows(src, int(y0), int(y1), fmt);
        if (rgba == nullptr) {
            why = SDL_GetError();
            converted = false;
            break;
        }
        SDL_LockSurface(rgba);
        for (int64_t y = y0; y < y1; ++y) {
            const auto *row = static_cast<const uint8_t *>(rgba->pixels) + (y - y0) * rgba->pitch;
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
    }
    SDL_UnlockSurface(src);
    if (!converted) {
        out = Image{};
        SDL_FreeSurface(src);
        return false;
    }
    SDL_FreeSurface(src);
    return true;
}
