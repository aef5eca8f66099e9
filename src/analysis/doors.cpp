#include "analysis/doors.h"

#include <cstdio>
#include <string>

#include "level/fail.h"
#include "level/level.h"
#include "level/rectindex.h"

bool ISDOORTYPE(int32_t S)
{
    return S == ZARN_CLOSEDOOR || S == ZARN_OPENDOOR || ISTIMEDDOOR(S) || ISDELAYEDEXTENDER(S);
}

namespace {

std::string where(size_t I)
{
    std::string W = "tile " + std::to_string(I);
    if (I < TILELINE.size())
        W += " (line " + std::to_string(TILELINE[I]) + ")";
    return W;
}

} // namespace

void MARKDOORS()
{
    // The pass starts from a freshly read level: the flags are its own.
    HAVEPANELS = HAVEITEMS = HAVEAREAS = HAVETRIGGERS = false;
    // Door-type triggers are few and walls many, so the triggers' target
    // rectangles are indexed and each plain wall looks itself up there:
    // ISCOLLIDE is symmetric, and a wall only needs to know whether any
    // door-type (any timed-door) target rectangle overlaps it.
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
            std::printf("warning: %s: texture index %d names no texture of the level, drawn "
                        "with the built-in 16x16 texture\n",
                        where(I).c_str(), int(T.S));
        else if (T.T < 0 || T.T > ZARN_SUIT)
            std::printf("warning: %s: unknown kind %d, left out of the map\n", where(I).c_str(),
                        int(T.T));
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
            const int32_t W = SUB32(T.X1(), T.X0()), H = SUB32(T.Y1(), T.Y0());
            doorTargets.add(uint32_t(I), T.X0(), T.Y0(), W, H);
            if (ISTIMEDDOOR(T.S))
                timedTargets.add(uint32_t(I), T.X0(), T.Y0(), W, H);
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
