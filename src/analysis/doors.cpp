#include "analysis/doors.h"

#include <string>

#include "analysis/warnings.h"
#include "common/failure.h"
#include "level/level.h"
#include "level/rectindex.h"

namespace {

Warning tileWarning(const Level &L, Warning::Kind kind, size_t I, int32_t value)
{
    Warning w;
    w.kind = kind;
    w.index = I;
    w.line = L.tileLine(I);
    w.value = value;
    return w;
}

} // namespace

bool ISDOORTYPE(int32_t S)
{
    return S == ZARN_CLOSEDOOR || S == ZARN_OPENDOOR || ISTIMEDDOOR(S) || ISDELAYEDEXTENDER(S);
}

void MARKDOORS(Level &L, Report &R)
{
    // The pass starts from a freshly read level: the flags are its own.
    L.HAVEPANELS = L.HAVEITEMS = L.HAVEAREAS = L.HAVETRIGGERS = false;
    // Door-type triggers are few and walls many, so the triggers' target
    // rectangles are gathered and each plain wall looks itself up among
    // them: ISCOLLIDE is symmetric, and a wall only needs to know whether
    // any door-type (any timed-door) target rectangle overlaps it.
    Z2V_CHECK(L.TILES.size() < UINT32_MAX, "too many tiles to index");
    RectIndex doorTargets, timedTargets;
    size_t doorCount = 0, timedCount = 0;
    for (const Tile &T : L.TILES)
        if (ISTRIGGERKIND(T.T) && ISDOORTYPE(T.S)) {
            ++doorCount;
            timedCount += ISTIMEDDOOR(T.S) ? 1 : 0;
        }
    doorTargets.reserve(doorCount);
    timedTargets.reserve(timedCount);
    for (size_t I = 0; I < L.TILES.size(); ++I) {
        Tile &T = L.TILES[I];
        if (T.T >= ZARN_WALL && T.T <= ZARN_ACID2 &&
            (T.S < 0 || size_t(T.S) >= L.TEXTURES.size()))
            R.warn(tileWarning(L, Warning::Kind::noSuchTexture, I, T.S));
        else if (T.T < 0 || T.T > ZARN_SUIT)
            R.warn(tileWarning(L, Warning::Kind::unknownKind, I, T.T));
        T.ID = -1;
        if (ISWALLKIND(T.T)) {
            L.HAVEPANELS = true;
        } else if (ISITEMKIND(T.T)) {
            L.HAVEITEMS = true;
        } else if (ISAREAKIND(T.T)) {
            L.HAVEAREAS = true;
        } else if (ISTRIGGERKIND(T.T)) {
            L.HAVETRIGGERS = true;
            if (!ISDOORTYPE(T.S))
                continue;
            const Rect TR = L.TARGET(T);
            doorTargets.add(uint32_t(I), TR.X, TR.Y, TR.W, TR.H);
            if (ISTIMEDDOOR(T.S))
                timedTargets.add(uint32_t(I), TR.X, TR.Y, TR.W, TR.H);
        }
    }
    doorTargets.seal();
    timedTargets.seal();

    int32_t counter = 0;
    for (Tile &T : L.TILES) {
        if (T.T == ZARN_WALL && doorTargets.size() > 0) {
            const Rect WR = L.WALLRECT(T);
            if (doorTargets.any(WR.X, WR.Y, WR.W, WR.H)) {
                T.DOOR = true;
                if (timedTargets.any(WR.X, WR.Y, WR.W, WR.H))
                    T.SWITCH = true;
            }
        }
        T.DID = -1;
        if (T.SWITCH)
            T.DID = counter++;
    }
}
