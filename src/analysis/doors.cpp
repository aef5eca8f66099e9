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
    // The pass starts from a freshly read level: the flags are its own.
    HAVEPANELS = HAVEITEMS = HAVEAREAS = HAVETRIGGERS = false;
    // Door-type triggers are few and walls many, so the triggers' target
    // rectangles are gathered and each plain wall looks itself up among
    // them: ISCOLLIDE is symmetric, and a wall only needs to know whether
    // any door-type (any timed-door) target rectangle overlaps it.
    Z2V_CHECK(TILES.size() < UINT32_MAX, "too many tiles to index");
    RectIndex doorTargets, timedTargets;
    size_t doorCount = 0, timedCount = 0;
    for (const Tile &T : TILES)
        if (ISTRIGGERKIND(T.T) && ISDOORTYPE(T.S)) {
            ++doorCount;
            timedCount += ISTIMEDDOOR(T.S) ? 1 : 0;
        }
    doorTargets.reserve(doorCount);
    timedTargets.reserve(timedCount);
    for (size_t I = 0; I < TILES.size(); ++I) {
        Tile &T = TILES[I];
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
            const TriggerFields &G = T.fields();
            const int32_t W = SUB32(G.X1, G.X0), H = SUB32(G.Y1, G.Y0);
            doorTargets.add(uint32_t(I), G.X0, G.Y0, W, H);
            if (ISTIMEDDOOR(T.S))
                timedTargets.add(uint32_t(I), G.X0, G.Y0, W, H);
        }
    }
    doorTargets.seal();
    timedTargets.seal();

    int32_t counter = 0;
    for (Tile &T : TILES) {
        if (T.T == ZARN_WALL && doorTargets.size() > 0) {
            const Texture &TX = WALLTEXTURE(T);
            if (doorTargets.any(T.X, T.Y, TX.W, TX.H)) {
                T.DOOR = true;
                if (timedTargets.any(T.X, T.Y, TX.W, TX.H))
                    T.SWITCH = true;
            }
        }
        T.DID = -1;
        if (T.SWITCH)
            T.DID = counter++;
    }
}
