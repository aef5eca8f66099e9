#include "analysis/doors.h"

#include <string>

#include "analysis/warnings.h"
#include "level/fail.h"
#include "level/level.h"
#include "level/rectindex.h"

bool ISDOORTYPE(int32_t S)
{
    return S == ZARN_CLOSEDOOR || S == ZARN_OPENDOOR || ISTIMEDDOOR(S) || ISDELAYEDEXTENDER(S);
}

void MARKDOORS()
{
    // Plain walls, by their rectangles, are what door triggers look up.
    Z2V_CHECK(TILES.size() < UINT32_MAX, "too many tiles to index");
    RECTINDEX WALLS;
    for (size_t I = 0; I < TILES.size(); ++I) {
        const Tile &T = TILES[I];
        if (T.T >= ZARN_WALL && T.T <= ZARN_ACID2 &&
            (T.S < 0 || size_t(T.S) >= TEXTURES.size()))
            reportAnalysisWarning({AnalysisWarning::Kind::noSuchTexture, I,
                                   "texture index " + std::to_string(T.S) +
                                       " names no texture of the level, so its panel is "
                                       "hidden (the built-in 16x16 entry 0)",
                                   {}});
        else if (T.T < 0 || T.T > ZARN_SUIT)
            reportAnalysisWarning({AnalysisWarning::Kind::unknownKind, I,
                                   "unknown kind " + std::to_string(T.T) +
                                       ", left out of the map",
                                   {}});
        if (T.T == ZARN_WALL) {
            const Texture &TX = WALLTEXTURE(T);
            ADDTOINDEX(WALLS, uint32_t(I), T.X, T.Y, TX.W, TX.H);
        }
    }
    SEALINDEX(WALLS);

    std::vector<uint32_t> HITS;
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
            QUERYINDEX(WALLS, T.X0, T.Y0, SUB32(T.X1, T.X0), SUB32(T.Y1, T.Y0), HITS);
            const bool TIMED = ISTIMEDDOOR(T.S);
            for (const uint32_t J : HITS) {
                TILES[J].DOOR = true;
                if (TIMED)
                    TILES[J].SWITCH = true;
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
