#include "analysis/textures.h"

#include <SDL.h>
#include <SDL_image.h>
#include <cstdio>

#include "analysis/doors.h"
#include "analysis/warnings.h"
#include "level/level.h"
#include "mapwriter/format.h"

void MEASURETEXTURES()
{
    if (SKY == "*NO_BACKGROUND")
        SKY.clear();
    if (MUSIC == "*NO_MUSIC")
        MUSIC.clear();
    // A level that counts no textures still needs entry 0 for its walls.
    if (TEXTURES.empty())
        TEXTURES.emplace_back();
    Texture &E0 = TEXTURES[0];
    E0.W = 16;
    E0.H = 16;
    E0.ID = 0;
    E0.FLAGS = PANEL_FLAG_HIDE;
    for (size_t I = 1; I < TEXTURES.size(); ++I) {
        Texture &T = TEXTURES[I];
        std::string PATH = T.NAME;
        for (char &C : PATH)
            if (C == '\\')
                C = '/';
        // A name with a NUL byte names no file: loading would open a shorter path.
        const bool NULINNAME = PATH.find('\0') != std::string::npos;
        if (SDL_Surface *S = NULINNAME ? nullptr : IMG_Load(PATH.c_str())) {
            T.W = S->w;
            T.H = S->h;
            SDL_FreeSurface(S);
        } else {
            T.W = 16;
            T.H = 16;
            const char *E = NULINNAME ? "the name holds a NUL byte" : IMG_GetError();
            const std::string REASON = E != nullptr ? E : "";
            reportAnalysisWarning({AnalysisWarning::Kind::textureNotLoaded, I,
                                   "texture " + PATH + " not loaded: " + REASON, REASON});
        }
        T.ID = int32_t(I - 1);
        T.FLAGS = 0;
    }
}

void ANALYSE()
{
    MEASURETEXTURES();
    MARKDOORS();
}
