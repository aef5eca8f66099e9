// The checks of door triggers that move no wall, and damage zones that
// cover no pixel. The conversion finds the walls a door moves among the door
// walls, as here; each trigger asks only whether there is one, so a level
// with many door walls and many triggers costs no more than its lookups.
#include "level/doorwalls.h"
#include "zarncheck/checks.h"

namespace {

std::string showRect(const TriggerFields &g)
{
    return "(" + std::to_string(g.X0) + ", " + std::to_string(g.Y0) + ")-(" +
           std::to_string(g.X1) + ", " + std::to_string(g.Y1) + ")";
}

} // namespace

void checkDoors(LevelCheck &c)
{
    const Level &L = c.level;
    const DoorWalls doors(L);
    for (size_t i = 0; i < L.TILES.size(); ++i) {
        const Tile &t = L.TILES[i];
        if (!isTriggerKind(t.T))
            continue;
        const TriggerFields &g = L.fields(t);
        const Rect r = L.targetOf(t);
        const bool empty = r.W <= 0 || r.H <= 0;
        const std::string why = empty ? " (its width or height is not positive)" : "";
        if (t.S == ZARN_CLOSEDOOR || t.S == ZARN_OPENDOOR) {
            if (!doors.any(r))
                c.problems.tileWarning(L, i, "the door trigger's rectangle " + showRect(g) +
                                                 " covers no plain wall" + why +
                                                 ": the door opens nothing, and the trigger is "
                                                 "left out of the map");
        } else if (isTimedDoor(t.S)) {
            if (!doors.anySwitch(r))
                c.problems.tileWarning(L, i, "the timed door's rectangle " + showRect(g) +
                                                 " covers no plain wall" + why +
                                                 ": the door opens nothing");
        } else if (t.S == ZARN_DAMAGE && empty) {
            c.problems.tileWarning(L, i, "the damage zone " + showRect(g) +
                                             " covers no pixel (its width or height is not "
                                             "positive): it damages nothing");
        }
    }
}
