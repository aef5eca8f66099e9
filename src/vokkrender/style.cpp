#include "vokkrender/style.h"

#include <algorithm>
#include <cstdio>

#include "format/format.h"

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
    return {255, 0, 255, 255};
}

bool panelOutlined(PanelKind k)
{
    return k == PanelKind::door || k == PanelKind::water || k == PanelKind::acid ||
           k == PanelKind::lift || k == PanelKind::blockmon || k == PanelKind::other;
}

Rgba panelTint(PanelKind k)
{
    Rgba c = panelColour(k);
    c.a = panelOutlined(k) ? 112 : 0;
    return c;
}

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

ItemClass itemClass(int64_t typ)
{
    if (typ >= ITEM_MEDKIT_SMALL && typ <= ITEM_MEDKIT_BLACK)
        return ItemClass::health;
    if (typ == ITEM_ARMOR_GREEN || typ == ITEM_ARMOR_BLUE || typ == ITEM_HELMET)
        return ItemClass::armour;
    if (typ == ITEM_KEY_RED || typ == ITEM_KEY_GREEN || typ == ITEM_KEY_BLUE)
        return ItemClass::key;
    if ((typ >= ITEM_WEAPON_SAW && typ <= ITEM_AMMO_BACKPACK) || typ == ITEM_WEAPON_KASTET ||
        typ == ITEM_WEAPON_PISTOL || typ == ITEM_WEAPON_FLAMETHROWER || typ == ITEM_AMMO_FUELCAN)
        return ItemClass::weapon;
    return ItemClass::other;
}

Shape itemShape(int64_t typ)
{
    Shape s;
    switch (itemClass(typ)) {
    case ItemClass::health: s.disc = MARKER_RADIUS; break;
    case ItemClass::armour: s.polygons = {{{-4.5, -4.5}, {4.5, -4.5}, {4.5, 4.5}, {-4.5, 4.5}}}; break;
    case ItemClass::key: s.polygons = {{{0, -5.5}, {5.5, 4.5}, {-5.5, 4.5}}}; break;
    case ItemClass::weapon: s.polygons = {{{-6, -3}, {6, -3}, {6, 3}, {-6, 3}}}; break;
    case ItemClass::other: s.disc = MARKER_RADIUS - 1.5; break;
    }
    return s;
}

Shape areaShape(int64_t typ)
{
    Shape s;
    if (typ == AREA_REDFLAG || typ == AREA_BLUEFLAG || typ == AREA_DOMFLAG)
        s.polygons = {{{-5, -6}, {-3, -6}, {-3, 6}, {-5, 6}}, {{-3, -6}, {6, -2}, {-3, 2}}};
    else
        s.polygons = {{{0, -6}, {6, 0}, {0, 6}, {-6, 0}}};
    return s;
}

double liftArrowSize(int64_t w, int64_t h)
{
    const double room = double(std::min(w, h));
    return room < 8 ? 0 : std::min(8.0, room * 0.3);
}

Shape arrowShape(int direction, double size)
{
    // Pointing up, then turned a quarter at a time clockwise.
    std::vector<Pt> p = {{0, -size}, {size, size * 0.6}, {-size, size * 0.6}};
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

Rgba itemColour(int64_t typ)
{
    if (typ >= ITEM_MEDKIT_SMALL && typ <= ITEM_MEDKIT_BLACK)
        return {255, 64, 64, 255};
    if (typ == ITEM_ARMOR_GREEN || typ == ITEM_ARMOR_BLUE || typ == ITEM_HELMET)
        return {64, 255, 64, 255};
    if (typ == ITEM_KEY_RED)
        return {255, 0, 0, 255};
    if (typ == ITEM_KEY_GREEN)
        return {0, 255, 0, 255};
    if (typ == ITEM_KEY_BLUE)
        return {0, 96, 255, 255};
    if ((typ >= ITEM_WEAPON_SAW && typ <= ITEM_AMMO_BACKPACK) || typ == ITEM_WEAPON_KASTET ||
        typ == ITEM_WEAPON_PISTOL || typ == ITEM_WEAPON_FLAMETHROWER || typ == ITEM_AMMO_FUELCAN)
        return {255, 220, 0, 255};
    return {255, 255, 255, 255};  // spheres, suit, power-ups, unknown
}

Rgba areaColour(int64_t typ)
{
    switch (typ) {
    case AREA_PLAYERPOINT1: return {0, 255, 128, 255};
    case AREA_PLAYERPOINT2: return {0, 200, 255, 255};
    case AREA_DMPOINT: return {255, 255, 255, 255};
    case AREA_REDFLAG:
    case AREA_REDTEAMPOINT: return {255, 32, 32, 255};
    case AREA_BLUEFLAG:
    case AREA_BLUETEAMPOINT: return {32, 64, 255, 255};
    case AREA_DOMFLAG: return {255, 255, 0, 255};
    default: return {160, 160, 160, 255};
    }
}

const char *triggerGroup(int64_t typ)
{
    switch (typ) {
    case TRIGGER_EXIT: return "exit";
    case TRIGGER_TELEPORT: return "teleport";
    case TRIGGER_OPENDOOR:
    case TRIGGER_CLOSEDOOR:
    case TRIGGER_DOOR:
    case TRIGGER_DOOR5:
    case TRIGGER_CLOSETRAP:
    case TRIGGER_TRAP:
    case TRIGGER_LIFTUP:
    case TRIGGER_LIFTDOWN:
    case TRIGGER_LIFT: return "door";
    case TRIGGER_PRESS:
    case TRIGGER_ON:
    case TRIGGER_OFF:
    case TRIGGER_ONOFF: return "switch";
    case TRIGGER_DAMAGE: return "damage";
    default: return "other";
    }
}

Rgba triggerColour(int64_t typ)
{
    const std::string g = triggerGroup(typ);
    if (g == "exit")
        return {64, 255, 64, 255};
    if (g == "teleport")
        return {180, 80, 255, 255};
    if (g == "door")
        return {255, 160, 0, 255};
    if (g == "switch")
        return {0, 220, 255, 255};
    if (g == "damage")
        return {255, 40, 40, 255};
    return {200, 200, 200, 255};
}

std::string cssColour(Rgba c)
{
    char b[8];
    std::snprintf(b, sizeof b, "#%02x%02x%02x", c.r, c.g, c.b);
    return b;
}
