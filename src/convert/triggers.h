// Conversion of the ZARN triggers into VOKK trigger records, with the
// auxiliary switch cells and timer columns that timed doors need.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace zarn2vokk {

struct Level;
class MapWriter;

// Writes the trigger block (and its progress line) when the level has
// triggers. The timer columns start at X 0 for every map.
void writeTriggers(const Level &L, MapWriter &M);

// A size in units of 16 pixels as whole pixels: rounded half to even, and
// held to the int32 range.
int32_t unitsToPixels(float V);

// What the trigger conversion warns about, asked without writing a map (for
// checking tools). The subtypes it converts: any other one is reported as an
// unknown trigger and left out of the map.
bool isKnownTrigger(int32_t S);
// The tiles the conversion prints "waring: trigger damage may activate
// triggers at" lines for (damage triggers with a separate zone), in tile
// order, each with how many. Needs the analysed level.
struct DamagePressLines {
    uint32_t tile;
    size_t lines;
};
std::vector<DamagePressLines> damagePressWarnings(const Level &L);

}  // namespace zarn2vokk
