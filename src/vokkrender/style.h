// How each kind of record looks, shared by the PNG and the SVG so that both
// pictures agree pixel for pixel at scale 1.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct Rgba {
    uint8_t r = 0, g = 0, b = 0, a = 255;
};

enum class PanelKind { wall, back, fore, step, water, acid, lift, door, blockmon, other };

PanelKind panelKind(int64_t typ);
Rgba panelColour(PanelKind k);           // flat colour of an untextured panel
// Tint laid over a panel (alpha 0: none): doors, liquids, lifts, monster
// blocks and other types.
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
enum class ItemClass { health, armour, key, weapon, other };
ItemClass itemClass(int64_t typ);
Shape itemShape(int64_t typ);
Shape areaShape(int64_t typ);   // spawn points diamonds, flags a flag
Shape arrowShape(int direction, double size);  // a triangle pointing that way
// The size of a lift's arrow in a panel of w x h pixels; 0: too small for one.
double liftArrowSize(int64_t w, int64_t h);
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
constexpr Rgba MARKER_OUTLINE{16, 16, 16, 255};  // around markers and arrows
constexpr Rgba BROKEN{255, 0, 0, 255};           // a cross at a broken reference's source
constexpr Rgba LIFT_ARROW{255, 255, 255, 255};
constexpr uint8_t TRIGGER_FILL_ALPHA = 64;
constexpr uint8_t HIDDEN_FILL_ALPHA = 96;
constexpr int HATCH_PERIOD = 8, HATCH_WIDTH = 2;  // in map pixels
constexpr int LINK_WIDTH = 3;                      // in picture pixels
constexpr int MARKER_RADIUS = 5;                   // in picture pixels
constexpr int ITEM_SIZE = 16;                      // an item's marker sits at X+8, Y+8
constexpr int PANEL_OUTLINE = 2;                   // in picture pixels
constexpr double MARKER_RIM = 1.25;                // dark rim around markers, picture pixels
constexpr double ARROW_LENGTH = 9, ARROW_HALF = 5;  // a link's arrowhead, picture pixels
constexpr double CROSS_SIZE = 5, CROSS_WIDTH = 2.5;  // a broken reference's cross

std::string cssColour(Rgba c);  // "#rrggbb"
