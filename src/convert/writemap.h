// Conversion of the analysed level into one VOKK map.
#pragma once

namespace zarn2vokk {

struct Level;
class MapWriter;

// Writes the map through W: signature, header, then the texture, panel,
// item, area and trigger blocks (each only when the level has something of
// its kind) and the end block, with a progress line before each part. Gives
// every wall tile its panel id.
void WRITEMAP(Level &L, MapWriter &W);

}  // namespace zarn2vokk
