// What vokkrender draws: the records of a map, read through the shared map
// reading, and the problems found on the way. Only what is drawn is kept;
// the SVG reads the records' lines again as it writes them.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "mapread/mapread.h"

// A rectangle of the map, in map pixels, as the picture reads it (named
// apart from the level's Rect, which shares programs with it).
struct MapRect {
    int64_t x = 0, y = 0, w = 0, h = 0;
};

struct PanelRec {
    MapRect r;
    int32_t tex = 0, typ = 0, flags = 0;
};
struct PointRec {  // an item or an area
    int64_t x = 0, y = 0;
    int32_t typ = 0;
};
struct TriggerRec {
    MapRect r;
    int32_t typ = 0, act = 0;  // type and activation bits
    bool enabled = true;
    bool hasPanel = false;  // door, trap and lift types: the panel they move
    int64_t panelId = -1;
    bool hasTarget = false;  // press and on/off types: the area they act on
    MapRect target;
    int64_t wait = 0;     // of press and on/off types, game ticks
    bool random = false;  // a press that picks one of what its area takes in
    bool hasDestination = false;  // teleports: where they send the player
    int64_t destX = 0, destY = 0;
};

struct MapModel {
    bool haveHeader = false;
    int64_t width = 0, height = 0;  // of the first header record
    std::vector<std::string> textures;  // names of the first texture block, as stored
    std::vector<PanelRec> panels;  // the first panel block first: index = panel id
    int64_t panelIds = 0;          // records of the first panel block
    std::vector<PointRec> items, areas;
    std::vector<TriggerRec> triggers;
    std::vector<mapread::Problem> problems;
};

// Reads the map; throws mapread::ReadError.
MapModel readModel(mapread::MapSource &source);

// Whether the source starts with a map's signature, "MAP" and byte 1.
bool looksLikeMap(mapread::MapSource &source);

// Where a texture's image is looked for: the stored name without its leading
// ':' and up to its first zero byte, '\' turned into '/', under dir (none for
// an empty dir). Empty when the name holds a zero byte before other bytes.
std::string texturePath(const std::string &stored, const std::string &dir);

// Trigger records drawn in the strip above the map: wholly at negative Y,
// where the converter builds its timed-door machinery.
bool isAux(const TriggerRec &t);
