// The indexes that the trigger conversion and the checks look tiles up in,
// built once from an analysed level: the door walls by their wall
// rectangles, and every tile by its target rectangle.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "level/level.h"
#include "level/rectindex.h"

namespace zarn2vokk {

// The plain walls marked DOOR, by their wall rectangles; with SWITCHES, the
// switch walls among them also on their own, for "does a timed door move
// any wall".
class DoorWalls {
public:
    DoorWalls(const Level &L, bool withSwitches);
    size_t size() const { return doors.size(); }
    // The door walls that R overlaps, in tile order.
    void query(const Rect &R, std::vector<uint32_t> &out) const;
    size_t count(const Rect &R) const;
    bool any(const Rect &R) const;
    bool anySwitch(const Rect &R) const;  // needs withSwitches

private:
    RectIndex doors, switches;
};

// Every tile by its target rectangle. Tiles whose target rectangle is
// (0, 0, 0, 0), as every wall, item and area point has, are counted rather
// than indexed, since all of them match alike.
class TargetIndex {
public:
    explicit TargetIndex(const Level &L);
    // How many tiles' target rectangles R overlaps.
    size_t count(const Rect &R) const;
    // The first of them, in tile order: all that the index holds, and of the
    // tiles with a (0, 0, 0, 0) target the first few.
    void query(const Rect &R, std::vector<uint32_t> &out) const;

private:
    static constexpr size_t keptZeros = 4;
    RectIndex targets;
    size_t zeros = 0;
    std::vector<uint32_t> firstZeros;
};

}  // namespace zarn2vokk
