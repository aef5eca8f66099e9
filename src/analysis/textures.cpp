#include "analysis/textures.h"

#include <SDL.h>
#include <SDL_image.h>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "analysis/doors.h"
#include "analysis/warnings.h"
#include "level/level.h"
#include "mapwriter/format.h"

SDL_Surface *(*textureImageLoader)(const char *path) = loadRegularImage;

SDL_Surface *loadRegularImage(const char *path)
{
    // The same texts as the image library's own IMG_Load gives.
    if (*path == '\0') {
        SDL_SetError("SDL_RWFromFile(): No file or no mode specified");
        return nullptr;
    }
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        SDL_SetError("Couldn't open %s", path);
        return nullptr;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        SDL_SetError("not a regular file");
        return nullptr;
    }
    // Reads of a regular file never wait; clear the flag all the same, so
    // the decoders see an ordinary stream.
    const int fl = ::fcntl(fd, F_GETFL);
    if (fl >= 0)
        (void)::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
    std::FILE *fp = ::fdopen(fd, "rb");
    if (fp == nullptr) {
        ::close(fd);
        SDL_SetError("Couldn't open %s", path);
        return nullptr;
    }
    SDL_RWops *rw = SDL_RWFromFP(fp, 1);
    if (rw == nullptr) {
        std::fclose(fp);
        return nullptr;
    }
    // IMG_Load passes what follows the last dot as the type: formats without
    // a signature (TGA) are only tried when the name says so.
    const char *dot = std::strrchr(path, '.');
    // IMG_LoadTyped_RW takes a char * but does not write through it.
    char *type = dot != nullptr ? const_cast<char *>(dot + 1) : nullptr;
    return IMG_LoadTyped_RW(rw, 1, type);
}

void MEASURETEXTURES()
{
    if (SKY == "*NO_BACKGROUND")
        SKY.clear();
    if (MUSIC == "*NO_MUSIC")
        MUSIC.clear();
    // A level that counts no textures still needs entry 0 for its walls.
    if (TEXTURES.empty())
        TEXTURES.emplace_back();
    Texture &builtIn = TEXTURES[0];
    builtIn.W = 16;
    builtIn.H = 16;
    builtIn.ID = 0;
    builtIn.FLAGS = PANEL_FLAG_HIDE;
    for (size_t i = 1; i < TEXTURES.size(); ++i) {
        Texture &tex = TEXTURES[i];
        std::string path = tex.NAME;
        for (char &c : path)
            if (c == '\\')
                c = '/';
        // A name with a NUL byte names no file: loading would open a shorter path.
        const bool nulInName = path.find('\0') != std::string::npos;
        if (SDL_Surface *s = nulInName ? nullptr : textureImageLoader(path.c_str())) {
            tex.W = s->w;
            tex.H = s->h;
            SDL_FreeSurface(s);
        } else {
            tex.W = 16;
            tex.H = 16;
            const char *why = nulInName ? "the name holds a NUL byte" : IMG_GetError();
            const std::string reason = why != nullptr ? why : "";
            reportAnalysisWarning({AnalysisWarning::Kind::textureNotLoaded, i,
                                   "texture " + path + " not loaded: " + reason, reason});
        }
        tex.ID = int32_t(i - 1);
        tex.FLAGS = 0;
    }
}

void ANALYSE()
{
    MEASURETEXTURES();
    MARKDOORS();
}
