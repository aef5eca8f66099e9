// How each kind of record looks, shared by the PNG and the SVG so that both
// pictures agree pixel for pixel at scale 1.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace zarn2vokk {

struct Rgba {
    uint8_t r = 0, g = 0, b = 0, a = 255;
};

enum class PanelKind { wall, back, fore, step, water, acid, lift, door, blockmon, other };

PanelKind panelKind(int64_t typ);
Rgba panelColour(PanelKind k);  // flat colour of an untextured panel
// Tint laid over a panel (alpha 0: none): doors, liquids, lifts, monster
// blocks and other types in their colour, backgrounds dimmed (BACK_DIM).
Rgba panelTint(PanelKind k);
// Those kinds also get an outline PANEL_OUTLINE pixels wide in their colour.
bool panelOutlined(PanelKind k);
// A lift's direction: 0 up, 1 right, 2 down, 3 left; -1 for other types.
int liftDirection(int64_t typ);

// A marker's shape around its centre, in picture pixels: a disc of radius
// disc (0: none) and polygons, each convex.
struct Pt {
    double x = 0, y = 0;
};
struct Shape {
    double disc = 0;
    std::vector<std::vector<Pt>> polygons;
};
// Items by kind as the game tells them apart; kinds that look alike (the
// weapons, the ammunition) share a look and a legend entry.
struct Look {
    const char *label;  // the legend's name, shared by kinds that look the same
    Rgba colour;
    Shape shape;  // at the size of a marker at scale 1
};
Look itemLook(int64_t typ);
Look areaLook(int64_t typ);                    // spawn points diamonds, flags a flag
Shape arrowShape(int direction, double size);  // a triangle pointing that way
// A shape made `factor` times as large around its centre.
Shape scaled(const Shape &s, double factor);
// The size of a lift's arrow in a panel of w x h pixels, at most `most`;
// 0: too small for one.
double liftArrowSize(int64_t w, int64_t h, double most);
const char *panelKindName(PanelKind k);  // "door", "water", ...

// What a trigger does, told by colour (the family's hue, a shade of its
// own) and a glyph; closing door links are dashed.
enum class TriggerFamily { door, lift, switching, exit, teleport, damage, other };
struct TriggerLook {
    const char *label;  // "open door", "press", ...
    char glyph;         // drawn in the trigger's area; 0: none
    Rgba colour;
    TriggerFamily family;
    bool closes = false;  // a door link drawn dashed
};
TriggerLook triggerLook(int64_t typ, bool random);
const char *triggerGroup(int64_t typ);  // the family's name: "door", "switch", ...
// A switch's wait as the label drawn by it, "5 s" or "0.6 s"; "" for none.
std::string delayLabel(int64_t ticks);
// How a trigger is set off, as the tag drawn in its corner: "USE", "SHOT",
// "MON" (a monster), joined by "+"; "" when only the player's touch (the
// usual way) or nothing (set off by other triggers).
std::string activationLabel(int64_t act);

constexpr Rgba BACKGROUND{24, 24, 32, 255};  // outside the map's own area
constexpr Rgba MAPAREA{48, 48, 56, 255};     // inside 0,0 .. WIDTH,HEIGHT
constexpr Rgba HATCH{0, 0, 0, 255};          // stripes over a panel whose image is missing
constexpr Rgba HIDDEN_OUTLINE{255, 255, 255, 255};
constexpr Rgba SWITCH_TARGET{0, 220, 255, 255};  // a switch's target area, dashed
constexpr Rgba HIGHLIGHT{255, 255, 0, 255};
constexpr Rgba MARKER_OUTLINE{16, 16, 16, 255};  // around markers and arrows
constexpr Rgba BROKEN{255, 0, 0, 255};           // a cross at a broken reference's source
constexpr Rgba LIFT_ARROW{255, 255, 255, 255};
constexpr Rgba LABEL_BACK{16, 16, 16, 192};  // under a delay label
constexpr Rgba BACK_DIM{16, 16, 24, 144};    // over a background panel
constexpr uint8_t TRIGGER_FILL_ALPHA = 64;
constexpr uint8_t LINK_ALPHA = 112;  // links stay see-through on a dense map
constexpr uint8_t HIDDEN_FILL_ALPHA = 96;
constexpr int HATCH_PERIOD = 8, HATCH_WIDTH = 2;      // in map pixels
constexpr double LINK_WIDTH = 1.5;                    // in picture pixels, times the scene's ui
constexpr int ITEM_SIZE = 16;                         // an item's marker sits at X+8, Y+8
constexpr int PANEL_OUTLINE = 2;                      // in picture pixels
constexpr double MARKER_RIM = 1.25;                   // dark rim around markers, picture pixels
constexpr double ARROW_LENGTH = 7, ARROW_HALF = 3.5;  // a link's arrowhead, times ui
constexpr double DESTINATION_RADIUS = 6;              // a teleport's mark, times the marker factor
constexpr double CROSS_SIZE = 5, CROSS_WIDTH = 2.5;   // a broken reference's cross

std::string cssColour(Rgba c);  // "#rrggbb"

}  // namespace zarn2vokk
