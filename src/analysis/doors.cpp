#include "analysis/doors.h"

#include <cstdio>
#include <string>

#include "level/level.h"

bool ISDOORTYPE(int32_t S)
{
    return S == ZARN_CLOSEDOOR || S == ZARN_OPENDOOR || ISTIMEDDOOR(S) || ISDELAYEDEXTENDER(S);
}

namespace {

std::string WHERE(size_t I)
{
    std::string W = "tile " + std::to_string(I);
    if (I < TILELINE.size())
        W += " (line " + std::to_string(TILELINE[I]) + ")";
    return W;
}

} // namespace

void MARKDOORS()
{
    // Plain walls, with their rectangles, are what door triggers test.
    struct WALL {
        size_t I;
        int32_t X, Y, W, H;
    };
    std::vector<WALL> WALLS;
    for (size_t I = 0; I < TILES.size(); ++I) {
        const Tile &T = TILES[I];
        if (T.T >= ZARN_WALL && T.T <= ZARN_ACID2 &&
            (T.S < 0 || size_t(T.S) >= TEXTURES.size()))
            std::printf("warning: %s: texture index %d names no texture of the level, drawn "
                        "with the built-in 16x16 texture\n",
                        WHERE(I).c_str(), int(T.S));
        else if (T.T < 0 || T.T > ZARN_SUIT)
            std::printf("warning: %s: unknown kind %d, left out of the map\n", WHERE(I).c_str(),
                        int(T.T));
        if (T.T == ZARN_WALL) {
            const Texture &TX = WALLTEXTURE(T);
            WALLS.push_back({I, T.X, T.Y, TX.W, TX.H});
        }
    }

    for (Tile &T : TILES) {
        T.ID = -1;
        if (ISWALLKIND(T.T)) {
            HAVEPANELS = true;
        } else if (ISITEMKIND(T.T)) {
            HAVEITEMS = true;
        } else if (ISAREAKIND(T.T)) {
            HAVEAREAS = true;
        } else if (ISTRIGGERKIND(T.T)) {
            HAVETRIGGERS = true;
            if (!ISDOORTYPE(T.S))
                continue;
            const int32_t TW = SUB32(T.X1, T.X0), TH = SUB32(T.Y1, T.Y0);
            const bool TIMED = ISTIMEDDOOR(T.S);
            for (const WALL &W : WALLS) {
                if (!ISCOLLIDE(T.X0, T.Y0, TW, TH, W.X, W.Y, W.W, W.H))
                    continue;
                Tile &J = TILES[W.I];
                J.DOOR = true;
                if (TIMED)
                    J.SWITCH = true;
            }
        }
    }

    int32_t COUNTER = 0;
    for (Tile &T : TILES) {
        T.DID = -1;
        if (T.SWITCH)
            T.DID = COUNTER++;
    }
}
