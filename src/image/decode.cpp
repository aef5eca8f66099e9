// Decoding through SDL_image: apart from the rest of ImageFile, so that a
// build without the image library (the browser page's) can size images its
// own way.
#include "image/imagefile.h"

#include <SDL.h>
#include <SDL_image.h>
#include <cstdio>
#include <string>
#include <utility>
#include <unistd.h>

#include "image/gifcheck.h"

SDL_Surface *ImageFile::decode()
{
    if (fd < 0)
        return nullptr;
    const int own = fd;
    fd = -1;  // the stream below owns it now
    std::FILE *fp = ::fdopen(own, "rb");
    if (fp == nullptr) {
        ::close(own);
        why_ = "Couldn't open " + path;
        return nullptr;
    }
    SDL_RWops *rw = SDL_RWFromFP(fp, 1);
    if (rw == nullptr) {
        std::fclose(fp);
        why_ = SDL_GetError();
        return nullptr;
    }
    // IMG_Load passes what follows the last dot as the type: formats without
    // a signature (TGA) are only tried when the name says so.
    const size_t dot = path.rfind('.');
    std::string type = dot != std::string::npos ? path.substr(dot + 1) : std::string();
    // The image library's GIF decoder hangs or crashes on some damaged files.
    if (std::string damage = checkGif(own, type).damage; !damage.empty()) {
        SDL_RWclose(rw);
        why_ = std::move(damage);
        return nullptr;
    }
    // IMG_LoadTyped_RW takes a char * but does not write through it.
    SDL_Surface *s = IMG_LoadTyped_RW(rw, 1, dot != std::string::npos ? type.data() : nullptr);
    if (s == nullptr) {
        const char *e = IMG_GetError();
        why_ = e != nullptr ? e : "";
    }
    return s;
}

TextureSize decodedSize(ImageFile &file, const std::string &)
{
    if (SDL_Surface *s = file.decode()) {
        const TextureSize size{true, s->w, s->h, {}};
        SDL_FreeSurface(s);
        return size;
    }
    return {false, 0, 0, file.why()};
}
