// Decoding through SDL_image, in the decoding process (image/decoder.cpp):
// apart from the rest of ImageFile, so that a build without the image
// library (the browser page's) can size images its own way.
#include "image/decoder.h"

#include <SDL.h>
#include <SDL_image.h>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

namespace zarn2vokk {

namespace {

// The file's stream as the library reads it, with the reads that find the
// end of the file counted: a loader that keeps reading there is in a loop it
// never leaves.
struct Counted {
    SDL_RWops *inner;
    uint64_t readsAtEnd;
};

SDL_RWops *innerOf(SDL_RWops *rw)
{
    return static_cast<Counted *>(rw->hidden.unknown.data1)->inner;
}

int countedSeek(SDL_RWops *rw, int offset, int whence)
{
    return SDL_RWseek(innerOf(rw), offset, whence);
}

int countedRead(SDL_RWops *rw, void *ptr, int size, int maxnum)
{
    auto *c = static_cast<Counted *>(rw->hidden.unknown.data1);
    const int n = SDL_RWread(c->inner, ptr, size, maxnum);
    if (n <= 0 && size > 0 && maxnum > 0 && ++c->readsAtEnd > mostReadsAtEnd)
        ::_exit(readsPastEndStatus);
    return n;
}

int countedWrite(SDL_RWops *rw, const void *ptr, int size, int num)
{
    return SDL_RWwrite(innerOf(rw), ptr, size, num);
}

int countedClose(SDL_RWops *rw)
{
    auto *c = static_cast<Counted *>(rw->hidden.unknown.data1);
    const int r = SDL_RWclose(c->inner);
    delete c;
    SDL_FreeRW(rw);
    return r;
}

// Rows Y0 to Y1 of SRC (locked) converted to FMT: through a surface over
// those rows of SRC's own pixels, converted as the whole would be (the image
// library's conversion drops the colour key and surface alpha for the copy).
SDL_Surface *convertRows(SDL_Surface *src, int y0, int y1, SDL_PixelFormat &fmt)
{
    const SDL_PixelFormat *f = src->format;
    if (f->BitsPerPixel < 8)
        return y0 == 0 && y1 == src->h ? SDL_ConvertSurface(src, &fmt, SDL_SWSURFACE) : nullptr;
    SDL_Surface *rows = SDL_CreateRGBSurfaceFrom(
        static_cast<uint8_t *>(src->pixels) + int64_t(y0) * src->pitch, src->w, y1 - y0,
        f->BitsPerPixel, src->pitch, f->Rmask, f->Gmask, f->Bmask, f->Amask);
    if (rows == nullptr)
        return nullptr;
    if (f->palette != nullptr && rows->format->palette != nullptr)
        SDL_SetColors(rows, f->palette->colors, 0, f->palette->ncolors);
    SDL_Surface *r = SDL_ConvertSurface(rows, &fmt, SDL_SWSURFACE);
    SDL_FreeSurface(rows);
    return r;
}

// SRC's pixels as RGBA into OUT, a few megabytes of rows at a time, so that
// the image is never held twice over in this process.
bool toRgba(SDL_Surface *src, const std::function<bool(const uint8_t *, size_t)> &out,
            std::string &why)
{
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
    const int64_t width = src->w, height = src->h;
    SDL_LockSurface(src);
    const int64_t band =
        src->format->BitsPerPixel < 8
            ? std::max<int64_t>(1, height)
            : std::max<int64_t>(1, (int64_t(16) << 20) / std::max<int64_t>(1, width * 4));
    // Handed on in pieces of about 64 KiB, whole rows or parts of one.
    std::vector<uint8_t> piece(size_t(64) << 10);
    size_t used = 0;
    bool converted = true;
    for (int64_t y0 = 0; y0 < height && converted; y0 += band) {
        const int64_t y1 = std::min(height, y0 + band);
        SDL_Surface *rgba = convertRows(src, int(y0), int(y1), fmt);
        if (rgba == nullptr) {
            why = SDL_GetError();
            converted = false;
            break;
        }
        SDL_LockSurface(rgba);
        for (int64_t y = y0; y < y1 && converted; ++y) {
            const auto *row = static_cast<const uint8_t *>(rgba->pixels) + (y - y0) * rgba->pitch;
            for (int64_t x = 0; x < width; ++x) {
                const uint8_t *p = row + x * 4;
                uint8_t *dst = &piece[used];
                dst[0] = p[0];
                dst[1] = p[1];
                dst[2] = p[2];
                dst[3] = hasAlpha ? p[3] : 255;
                if (keyed && p[0] == kr && p[1] == kg && p[2] == kb)
                    dst[3] = 0;
                used += 4;
                if (used == piece.size()) {
                    used = 0;
                    if (!(converted = out(piece.data(), piece.size())))
                        break;
                }
            }
        }
        SDL_UnlockSurface(rgba);
        SDL_FreeSurface(rgba);
    }
    if (converted && used > 0)
        converted = out(piece.data(), used);
    SDL_UnlockSurface(src);
    return converted;
}

}  // namespace

DecodeAnswer decodeHere(int fd, const std::string &type, const DecodeSink &sink)
{
    DecodeAnswer a;
    std::FILE *fp = ::fdopen(fd, "rb");
    if (fp == nullptr) {
        ::close(fd);
        a.why = std::strerror(errno);
        sink.size(a);
        return a;
    }
    SDL_RWops *inner = SDL_RWFromFP(fp, 1);
    SDL_RWops *rw = inner != nullptr ? SDL_AllocRW() : nullptr;
    if (rw == nullptr) {
        a.why = SDL_GetError();
        if (inner != nullptr)
            SDL_RWclose(inner);
        else
            std::fclose(fp);
        sink.size(a);
        return a;
    }
    rw->hidden.unknown.data1 = new Counted{inner, 0};
    rw->seek = countedSeek;
    rw->read = countedRead;
    rw->write = countedWrite;
    rw->close = countedClose;
    // IMG_LoadTyped_RW takes a char * but does not write through it; an
    // empty type is no type.
    std::string t = type;
    SDL_Surface *s = IMG_LoadTyped_RW(rw, 1, t.empty() ? nullptr : t.data());
    if (s == nullptr) {
        const char *e = IMG_GetError();
        a.why = e != nullptr ? e : "";
        sink.size(a);
        return a;
    }
    a.width = s->w;
    a.height = s->h;
    a.ok = true;
    if (sink.size(a) && sink.pixels && !toRgba(s, sink.rows, a.why))
        a.ok = false;
    SDL_FreeSurface(s);
    return a;
}

}  // namespace zarn2vokk
