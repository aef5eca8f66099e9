// Texture images decoded with SDL_image, apart from the rest of texture.cpp
// so that the browser build can put the page's decoded pixels in their place.
#include "vokkrender/texture.h"

#include <SDL.h>

#include "image/imagefile.h"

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
