/*
 * Turns the numeric types of a map's records into what a renderer needs to draw them: colours,
 * names, glyphs, marker shapes and short label texts. A panel's type is first reduced to a
 * PanelKind, and colour, tint, outline and name are looked up by that kind, while items, areas and
 * triggers go from type to look in one step. The functions share no state, so the order of calls
 * does not matter. A record type with no case of its own gets a catch-all look, not an error.
 */
#include "vokkrender/style.h"

#include <algorithm>
#include <cstdio>

#include "format/format.h"

namespace zarn2vokk {

// The kind's number also serves as an index: svg.cpp sizes its tables for ten kinds and builds
// pattern ids such as h3 from it, so a new kind means changing those too.
PanelKind panelKind(int64_t typ)
{
    switch (typ) {
    case PANEL_WALL: return PanelKind::wall;
    case PANEL_BACK: return PanelKind::back;
    case PANEL_FORE: return PanelKind::fore;
    case PANEL_STEP: return PanelKind::step;
    case PANEL_WATER: return PanelKind::water;
    case PANEL_ACID1:
    case PANEL_ACID2: return PanelKind::acid;
    case PANEL_LIFTUP:
    case PANEL_LIFTDOWN:
    case PANEL_LIFTLEFT:
    case PANEL_LIFTRIGHT: return PanelKind::lift;
    case PANEL_OPENDOOR:
    case PANEL_CLOSEDOOR: return PanelKind::door;
    case PANEL_BLOCKMON: return PanelKind::blockmon;
    default: return PanelKind::other;
    }
}

Rgba panelColour(PanelKind k)
{
    switch (k) {
    case PanelKind::wall: return {128, 128, 128, 255};
    case PanelKind::back: return {80, 96, 112, 255};
    case PanelKind::fore: return {160, 160, 112, 255};
    case PanelKind::step: return {160, 112, 80, 255};
    case PanelKind::water: return {48, 96, 255, 255};
    case PanelKind::acid: return {64, 200, 64, 255};
    case PanelKind::lift: return {200, 96, 200, 255};
    case PanelKind::door: return {224, 128, 32, 255};
    case PanelKind::blockmon: return {200, 40, 40, 255};
    case PanelKind::other: break;
    }
    return {255, 96, 255, 255};  // magenta, lighter than pure so that it stays apart from water
}

bool panelOutlined(PanelKind k)
{
    return k == PanelKind::door || k == PanelKind::water || k == PanelKind::acid ||
           k == PanelKind::lift || k == PanelKind::blockmon || k == PanelKind::other;
}

Rgba panelTint(PanelKind k)
{
    // A background is dimmed, so that a wall's texture on it is not taken
    // for a wall.
    if (k == PanelKind::back)
        return BACK_DIM;
    Rgba c = panelColour(k);
    // Alpha 0 tells the caller to lay no tint, as for walls, foregrounds and steps. The legend's
    // outlined swatch in svg.cpp writes the same 112 itself, so change both to keep them alike.
    c.a = panelOutlined(k) ? 112 : 0;
    return c;
}

// The numbers run clockwise from up because arrowShape takes them as a count of quarter turns.
// Test for -1 before passing the result on: arrowShape would draw it pointing up.
int liftDirection(int64_t typ)
{
    switch (typ) {
    case PANEL_LIFTUP: return 0;
    case PANEL_LIFTRIGHT: return 1;
    case PANEL_LIFTDOWN: return 2;
    case PANEL_LIFTLEFT: return 3;
    default: return -1;
    }
}

namespace {

Shape disc(double r)
{
    Shape s;
    s.disc = r;
    return s;
}
Shape box(double w, double h)
{
    Shape s;
    // A shape's origin is its centre, so each side is halved about 0: box(12, 5) spans x from -6
    // to 6 and y from -2.5 to 2.5.
    s.polygons = {{{-w / 2, -h / 2}, {w / 2, -h / 2}, {w / 2, h / 2}, {-w / 2, h / 2}}};
    return s;
}
Shape polygon(std::vector<Pt> p)
{
    Shape s;
    s.polygons = {std::move(p)};
    return s;
}
Shape diamond() { return polygon({{0, -6}, {6, 0}, {0, 6}, {-6, 0}}); }
Shape key() { return polygon({{0, -5.5}, {5.5, 4.5}, {-5.5, 4.5}}); }
// Two triangles, a six-pointed star: each polygon is convex.
Shape star()
{
    Shape s;
    s.polygons = {{{0, -6}, {5.2, 3}, {-5.2, 3}}, {{0, 6}, {-5.2, -3}, {5.2, -3}}};
    return s;
}
// A jetpack: a narrow upward triangle over a short bar.
Shape jet()
{
    Shape s;
    s.polygons = {{{0, -6}, {3.5, 2}, {-3.5, 2}}, {{-2, 2}, {2, 2}, {2, 5.5}, {-2, 5.5}}};
    return s;
}

bool isWeapon(int64_t typ)
{
    // The range takes in whatever is numbered between its two ends, so it depends on the order of
    // the ITEM constants; the other three are named one by one.
    return (typ >= ITEM_WEAPON_SAW && typ <= ITEM_WEAPON_SUPERPULEMET) ||
           typ == ITEM_WEAPON_KASTET || typ == ITEM_WEAPON_PISTOL ||
           typ == ITEM_WEAPON_FLAMETHROWER;
}

}  // namespace

// Weapons and ammunition are settled by range first and never reach the switch. In the SVG the
// label also becomes the marker's id ("small medkit" gives mi-small-medkit), and the first look
// with an id defines its marker, so looks that differ need different labels.
Look itemLook(int64_t typ)
{
    if (isWeapon(typ))
        return {"weapon", {255, 220, 0, 255}, box(12, 5)};
    if ((typ >= ITEM_AMMO_BULLETS && typ <= ITEM_AMMO_CELL_BIG) || typ == ITEM_AMMO_FUELCAN)
        return {"ammunition", {240, 150, 40, 255}, box(6, 6)};
    switch (typ) {
    case ITEM_MEDKIT_SMALL: return {"small medkit", {255, 64, 64, 255}, disc(3.5)};
    case ITEM_MEDKIT_LARGE: return {"large medkit", {255, 64, 64, 255}, disc(5.5)};
    case ITEM_MEDKIT_BLACK: return {"black medkit", {170, 0, 60, 255}, disc(5.5)};
    case ITEM_ARMOR_GREEN: return {"green armour", {64, 255, 64, 255}, box(10, 10)};
    // Light, so that it stays apart from water under any colour vision.
    case ITEM_ARMOR_BLUE: return {"blue armour", {176, 216, 255, 255}, box(10, 10)};
    case ITEM_HELMET: return {"helmet", {160, 255, 160, 255}, box(6, 6)};
    case ITEM_KEY_RED: return {"red key", {255, 0, 0, 255}, key()};
    case ITEM_KEY_GREEN: return {"green key", {0, 255, 0, 255}, key()};
    case ITEM_KEY_BLUE: return {"blue key", {0, 96, 255, 255}, key()};
    case ITEM_AMMO_BACKPACK: return {"backpack", {200, 130, 60, 255}, box(9, 8)};
    case ITEM_SPHERE_BLUE: return {"blue sphere", {80, 120, 255, 255}, disc(5)};
    case ITEM_SPHERE_WHITE: return {"white sphere", {255, 255, 255, 255}, disc(5)};
    case ITEM_SUIT: return {"suit", {150, 255, 0, 255}, box(6, 11)};
    case ITEM_OXYGEN: return {"oxygen", {140, 230, 255, 255}, disc(3)};
    case ITEM_INVUL: return {"invulnerability", {255, 240, 120, 255}, star()};
    case ITEM_INVIS: return {"invisibility", {200, 140, 255, 255}, diamond()};
    case ITEM_JETPACK: return {"jetpack", {190, 190, 190, 255}, jet()};
    case ITEM_BOTTLE: return {"bottle", {110, 150, 255, 255}, disc(2.5)};
    default: return {"other item", {255, 255, 255, 255}, disc(2)};
    }
}

Look areaLook(int64_t typ)
{
    // The pole and the triangular cloth are separate polygons because their joint outline would
    // not be convex. Flags share their team's colour with its spawn point and differ from it by
    // shape.
    Shape flag;
    flag.polygons = {{{-5, -6}, {-3, -6}, {-3, 6}, {-5, 6}}, {{-3, -6}, {6, -2}, {-3, 2}}};
    switch (typ) {
    case AREA_PLAYERPOINT1: return {"player 1", {0, 255, 128, 255}, diamond()};
    case AREA_PLAYERPOINT2: return {"player 2", {0, 200, 255, 255}, diamond()};
    case AREA_DMPOINT: return {"deathmatch", {255, 255, 255, 255}, diamond()};
    case AREA_REDTEAMPOINT: return {"red team", {255, 32, 32, 255}, diamond()};
    case AREA_BLUETEAMPOINT: return {"blue team", {32, 64, 255, 255}, diamond()};
    case AREA_REDFLAG: return {"red flag", {255, 32, 32, 255}, flag};
    case AREA_BLUEFLAG: return {"blue flag", {32, 64, 255, 255}, flag};
    case AREA_DOMFLAG: return {"dom flag", {255, 255, 0, 255}, flag};
    default: return {"other area", {160, 160, 160, 255}, diamond()};
    }
}

Shape scaled(const Shape &s, double factor)
{
    Shape o = s;
    o.disc *= factor;
    for (auto &p : o.polygons)
        for (Pt &q : p)
            q = {q.x * factor, q.y * factor};
    return o;
}

// The shorter side decides: with most at 8, a 32 x 16 panel gets 16 * 0.3 = 4.8, and a 40 x 40 one
// would get 12 but is held to 8. Below 8 pixels, empty panels included, the result is 0.
double liftArrowSize(int64_t w, int64_t h, double most)
{
    const double room = double(std::min(w, h));
    return room < 8 ? 0 : std::min(most, room * 0.3);
}

Shape arrowShape(int direction, double size)
{
    // Pointing up, then turned a quarter at a time clockwise.
    std::vector<Pt> p = {{0, -size}, {size, size * 0.6}, {-size, size * 0.6}};
    // With y growing downwards, (x, y) to (-y, x) is a clockwise quarter turn: at size 10 the tip
    // goes from (0, -10) to (10, 0), then (0, 10), then (-10, 0).
    for (int i = 0; i < direction; ++i)
        for (Pt &q : p)
            q = {-q.y, q.x};
    Shape s;
    s.polygons = {p};
    return s;
}

const char *panelKindName(PanelKind k)
{
    switch (k) {
    case PanelKind::wall: return "wall";
    case PanelKind::back: return "background";
    case PanelKind::fore: return "foreground";
    case PanelKind::step: return "step";
    case PanelKind::water: return "water";
    case PanelKind::acid: return "acid";
    case PanelKind::lift: return "lift";
    case PanelKind::door: return "door";
    case PanelKind::blockmon: return "monster block";
    case PanelKind::other: break;
    }
    return "other panel";
}

// Only a press looks at random. A new glyph must also go into LOD_GLYPHS in svg.cpp, or a small
// trigger's zoomed glyph refers to a symbol that is not defined. Labels enter tooltips unescaped,
// so they must hold no markup characters.
TriggerLook triggerLook(int64_t typ, bool random)
{
    using F = TriggerFamily;
    switch (typ) {
    case TRIGGER_OPENDOOR: return {"open door", 'O', {255, 230, 60, 255}, F::door};
    case TRIGGER_DOOR: return {"door toggle", 'D', {255, 170, 0, 255}, F::door};
    case TRIGGER_DOOR5: return {"door, 5 s", '5', {255, 200, 130, 255}, F::door};
    case TRIGGER_CLOSEDOOR: return {"close door", 'C', {255, 100, 30, 255}, F::door, true};
    case TRIGGER_CLOSETRAP: return {"close trap", 'T', {240, 50, 70, 255}, F::door, true};
    case TRIGGER_TRAP: return {"trap", 'T', {200, 40, 140, 255}, F::door, true};
    case TRIGGER_LIFTUP: return {"lift up", 'U', {230, 130, 230, 255}, F::lift};
    case TRIGGER_LIFTDOWN: return {"lift down", 'D', {190, 100, 230, 255}, F::lift};
    case TRIGGER_LIFT: return {"lift toggle", 'L', {250, 170, 210, 255}, F::lift};
    case TRIGGER_PRESS:
        return random ? TriggerLook{"random press", '?', {60, 150, 255, 255}, F::switching}
                      : TriggerLook{"press", 'P', {0, 220, 255, 255}, F::switching};
    case TRIGGER_ON: return {"switch on", '+', {60, 255, 200, 255}, F::switching};
    case TRIGGER_OFF: return {"switch off", '-', {100, 130, 255, 255}, F::switching};
    case TRIGGER_ONOFF: return {"on/off", '/', {160, 210, 255, 255}, F::switching};
    case TRIGGER_EXIT: return {"exit", 'E', {64, 255, 64, 255}, F::exit};
    case TRIGGER_TELEPORT: return {"teleport", '>', {180, 80, 255, 255}, F::teleport};
    case TRIGGER_DAMAGE: return {"damage", '!', {255, 40, 40, 255}, F::damage};
    default: return {"other trigger", 0, {200, 200, 200, 255}, F::other};
    }
}

const char *triggerGroup(int64_t typ)
{
    // Passing false loses nothing, since both looks of a press are in the same family.
    switch (triggerLook(typ, false).family) {
    case TriggerFamily::door: return "door";
    case TriggerFamily::lift: return "lift";
    case TriggerFamily::switching: return "switch";
    case TriggerFamily::exit: return "exit";
    case TriggerFamily::teleport: return "teleport";
    case TriggerFamily::damage: return "damage";
    case TriggerFamily::other: break;
    }
    return "other";
}

// The time is rounded to whole seconds, turned back into ticks and compared. 178 ticks are 4984
// ms, so 5 s, and 5000 / 28 is 178 again: "5 s". 20 ticks round to 1 s, which would be 35 ticks,
// so they print as "0.6 s".
std::string delayLabel(int64_t ticks)
{
    if (ticks <= 0)
        return {};
    // A tick is 28 ms; the converter's whole seconds come back whole.
    const int64_t whole = (ticks * 28 + 500) / 1000;
    char b[32];
    if (whole * 1000 / 28 == ticks)
        std::snprintf(b, sizeof b, "%lld s", static_cast<long long>(whole));
    else
        std::snprintf(b, sizeof b, "%.1f s", double(ticks) * 0.028);
    return b;
}

std::string activationLabel(int64_t act)
{
    std::string s;
    // Puts the plus sign only between parts, so press and shot together give "USE+SHOT". Either
    // monster bit, or both, adds a single MON.
    const auto add = [&s](const char *part) {
        if (!s.empty())
            s += '+';
        s += part;
    };
    if (act & ACTIVATE_PLAYERPRESS)
        add("USE");
    if (act & ACTIVATE_SHOT)
        add("SHOT");
    if (act & (ACTIVATE_MONSTERCOLLIDE | ACTIVATE_MONSTERPRESS))
        add("MON");
    return s;
}

std::string cssColour(Rgba c)
{
    // Exactly enough for the hash, six hex digits and the closing null. Alpha is dropped, so a
    // caller that needs it writes a separate opacity.
    char b[8];
    std::snprintf(b, sizeof b, "#%02x%02x%02x", c.r, c.g, c.b);
    return b;
}

}  // namespace zarn2vokk
