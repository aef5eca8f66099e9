#include "vokkrender/style.h"

#include <cstdio>

#include "mapwriter/format.h"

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

Rgba panelTint(PanelKind k)
{
    Rgba c = panelColour(k);
    const bool tinted = k == PanelKind::door || k == PanelKind::water || k == PanelKind::acid ||
                        k == PanelKind::lift;
    c.a = tinted ? 112 : 0;
    return c;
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
