// The checks of door triggers that move no wall, and damage zones that
// cover no pixel. The conversion finds the walls a door moves among the door
// walls, as here; each trigger asks only whether there is one, so a level
// with many door walls and many triggers costs no more than its lookups.
#include <vector>

#include "level/doorwalls.h"
#include "level/rectindex.h"
#include "zarncheck/checks.h"

namespace zarn2vokk {

namespace {

std::string showRect(const TriggerFields &g)
{
    return std::string("(") + std::to_string(g.X0) + ", " + std::to_string(g.Y0) + ")-(" +
           std::to_string(g.X1) + ", " + std::to_string(g.Y1) + ")";
}

// A warning about trigger tile I's rectangle G, its text BEFORE, the
// rectangle and AFTER, its values the rectangle's corners.
void rectWarning(LevelCheck &c, size_t i, const TriggerFields &g, FindingCode code,
                 const std::string &before, const std::string &after)
{
    c.problems.tileWarning(c.level, i, code, before + showRect(g) + after,
                           {numberValue("x0", g.X0), numberValue("y0", g.Y0),
                            numberValue("x1", g.X1), numberValue("y1", g.Y1)});
}

void checkUnmeantDoors(LevelCheck &c, const DoorWalls &doors);

}  // namespace

void checkDoors(LevelCheck &c)
{
    const Level &L = c.level;
    const DoorWalls doors(L, true);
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
                rectWarning(c, i, g, FindingCode::doorOpensNothing, "the door trigger's rectangle ",
                            " covers no plain wall" + why +
                                ": the door opens nothing, and the trigger is "
                                "left out of the map");
        } else if (isTimedDoor(t.S)) {
            if (!doors.anySwitch(r))
                rectWarning(c, i, g, FindingCode::doorOpensNothing, "the timed door's rectangle ",
                            " covers no plain wall" + why + ": the door opens nothing");
        } else if (t.S == ZARN_DAMAGE && empty) {
            rectWarning(c, i, g, FindingCode::damageZoneEmpty, "the damage zone ",
                        " covers no pixel (its width or height is not "
                        "positive): it damages nothing");
        } else if (empty &&
                   (t.S == ZARN_RANDOM || t.S == ZARN_EXTENDER || isDelayedExtender(t.S))) {
            rectWarning(c, i, g, FindingCode::targetEmpty, "the target rectangle ",
                        " covers no pixel (its width or height is not "
                        "positive): the trigger sets off nothing");
        } else if (empty && t.S == ZARN_SWITCH) {
            rectWarning(c, i, g, FindingCode::targetEmpty, "the target rectangle ",
                        " covers no pixel (its width or height is not "
                        "positive): the trigger switches nothing");
        }
    }
    checkUnmeantDoors(c, doors);
    checkMapFits(c, doors);
}

// A trigger that sets off others after a delay (subtypes 501 to 800) also
// turns the plain walls its target rectangle takes in into doors, which
// nothing may ever open: each such wall that no door trigger's own target
// takes in is named, with the first trigger that takes it in.
namespace {

void checkUnmeantDoors(LevelCheck &c, const DoorWalls &doors)
{
    const Level &L = c.level;
    RectIndex doorTargets;
    bool delayed = false;
    for (size_t i = 0; i < L.TILES.size(); ++i) {
        const Tile &t = L.TILES[i];
        if (!isTriggerKind(t.T))
            continue;
        delayed = delayed || isDelayedExtender(t.S);
        if (t.S == ZARN_CLOSEDOOR || t.S == ZARN_OPENDOOR || isTimedDoor(t.S)) {
            const Rect r = L.targetOf(t);
            doorTargets.add(uint32_t(i), r.X, r.Y, r.W, r.H);
        }
    }
    if (!delayed)
        return;
    doorTargets.seal();
    std::vector<uint32_t> walls;
    std::vector<bool> named(L.TILES.size(), false);
    for (size_t i = 0; i < L.TILES.size(); ++i) {
        const Tile &t = L.TILES[i];
        if (!isTriggerKind(t.T) || !isDelayedExtender(t.S))
            continue;
        walls.clear();
        doors.query(L.targetOf(t), walls);
        for (const uint32_t w : walls) {
            if (named[w])
                continue;
            named[w] = true;
            const Rect r = L.wallRect(L.TILES[w]);
            if (doorTargets.any(r.X, r.Y, r.W, r.H))
                continue;
            const FindingValue values[] = {numberValue("trigger", int64_t(i)),
                                           numberValue("seconds", t.S - 500)};
            c.problems.tileWarning(
                L, w, FindingCode::unmeantDoor,
                "the wall becomes a door in the map, which no door trigger opens: the "
                "target rectangle of tile " +
                    std::to_string(i) + " (line " + std::to_string(L.tileLine(i)) +
                    "), a trigger that sets off others after " + std::to_string(t.S - 500) +
                    " seconds, takes it in; move that rectangle off the wall",
                {values[0], values[1]}, {L.tileLine(i)});
        }
    }
}

}  // namespace

}  // namespace zarn2vokk
