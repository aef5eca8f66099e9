// How each kind of record looks, shared by the PNG and the SVG so that both
// pictures agree pixel for pixel at scale 1.
#pragma once
#include <cstdint>
#include <string>

struct Rgba {
    uint8_t r = 0, g = 0, b = 0, a = 255;
};

enum class PanelKind { wall, back, fore, step, water, acid, lift, door, blockmon, other };

PanelKind panelKind(int64_t typ);
Rgba panelColour(PanelKind k);           // flat colour of an untextured panel
// Tint laid over a textured panel (alpha 0: none): doors, liquids, lifts.
Rgba panelTint(PanelKind k);
const char *panelKindName(PanelKind k);  // "door", "water", ...

Rgba itemColour(int64_t typ);
Rgba areaColour(int64_t typ);
Rgba triggerColour(int64_t typ);  // outline; the fill is this at TRIGGER_FILL_ALPHA
const char *triggerGroup(int64_t typ);  // "door", "switch", ...

constexpr Rgba BACKGROUND{24, 24, 32, 255};   // outside the map's own area
constexpr Rgba MAPAREA{48, 48, 56, 255};      // inside 0,0 .. WIDTH,HEIGHT
constexpr Rgba HATCH{0, 0, 0, 255};           // stripes over a panel whose image is missing
constexpr Rgba HIDDEN_OUTLINE{255, 255, 255, 255};
constexpr Rgba DOOR_LINK{255, 160, 0, 255};
constexpr Rgba SWITCH_LINK{0, 220, 255, 255};
constexpr Rgba HIGHLIGHT{255, 255, 0, 255};
constexpr uint8_t TRIGGER_FILL_ALPHA = 64;
constexpr uint8_t HIDDEN_FILL_ALPHA = 96;
constexpr int HATCH_PERIOD = 8, HATCH_WIDTH = 2;  // in map pixels
constexpr int LINK_WIDTH = 3;                      // in picture pixels
constexpr int MARKER_RADIUS = 5;                   // in picture pixels
constexpr int ITEM_SIZE = 16;                      // an item's marker sits at X+8, Y+8

std::string cssColour(Rgba c);  // "#rrggbb"
