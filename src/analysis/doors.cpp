#include "analysis/doors.h"

#include <string>

#include "analysis/warnings.h"
#include "common/failure.h"
#include "level/level.h"
#include "level/rectindex.h"

namespace zarn2vokk {

bool isDoorType(int32_t S)
{
    return S == ZARN_CLOSEDOOR || S == ZARN_OPENDOOR || isTimedDoor(S) || isDelayedExtender(S);
}

void markDoors(Level &L, Report &R)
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
        if (isTriggerKind(T.T) && isDoorType(T.S)) {
            ++doorCount;
            timedCount += isTimedDoor(T.S) ? 1 : 0;
        }
    doorTargets.reserve(doorCount);
    timedTargets.reserve(timedCount);
    for (size_t I = 0; I < L.TILES.size(); ++I) {
        Tile &T = L.TILES[I];
        if (T.T >= ZARN_WALL && T.T <= ZARN_ACID2 && (T.S < 0 || size_t(T.S) >= L.TEXTURES.size()))
            R.warn(tileWarning(L, Warning::Kind::noSuchTexture, I, T.S));
        else if (T.T < 0 || T.T > ZARN_SUIT)
            R.warn(tileWarning(L, Warning::Kind::unknownKind, I, T.T));
        T.ID = -1;
        if (isWallKind(T.T)) {
            L.HAVEPANELS = true;
        } else if (isItemKind(T.T)) {
            L.HAVEITEMS = true;
        } else if (isAreaKind(T.T)) {
            L.HAVEAREAS = true;
        } else if (isTriggerKind(T.T)) {
            L.HAVETRIGGERS = true;
            if (!isDoorType(T.S))
                continue;
            const Rect target = L.targetOf(T);
            doorTargets.add(uint32_t(I), target.X, target.Y, target.W, target.H);
            if (isTimedDoor(T.S))
                timedTargets.add(uint32_t(I), target.X, target.Y, target.W, target.H);
        }
    }
    doorTargets.seal();
    timedTargets.seal();

    int32_t counter = 0;
    for (Tile &T : L.TILES) {
        if (T.T == ZARN_WALL && doorTargets.size() > 0) {
            const Rect WR = L.wallRect(T);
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

}  // namespace zarn2vokk
