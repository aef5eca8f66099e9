// Tile classification and door marking: the second half of ANALYSE.
#pragma once
#include <cstdint>

namespace zarn2vokk {

struct Level;
class Report;

// Sets the four section flags, marks the plain walls that door-type triggers
// move (DOOR) and those that timed doors move (SWITCH), numbers the switch
// walls (DID) and sets every ID to -1. Tiles that cannot be converted (an
// unknown kind, a wall whose texture index names no texture) are reported
// with a warning.
void markDoors(Level &L, Report &R);

// The subtypes whose target rectangle moves walls.
bool isDoorType(int32_t S);

}  // namespace zarn2vokk
