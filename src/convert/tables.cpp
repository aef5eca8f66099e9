#include "convert/tables.h"

#include "format/format.h"
#include "level/level.h"

namespace zarn2vokk {

namespace {
// Each table covers exactly its family of codes.
template <typename Table> constexpr bool covers(int32_t first, int32_t last)
{
    return Table::first() == first && Table::last() == last;
}
}  // namespace
static_assert(covers<decltype(ZARN2VOKK_WALL)>(ZARN_WALL, ZARN_LIFTRIGHT));
static_assert(covers<decltype(ZARN2VOKK_ITEM)>(ZARN_MEDKIT_SMALL, ZARN_SUIT));
static_assert(covers<decltype(ZARN2VOKK_AREA)>(ZARN_DMPOINT, ZARN_BLUEFLAG));
static_assert(covers<decltype(ZARN2VOKK_ACT)>(ZARN_COLLIDE, ZARN_NOACT));
static_assert(covers<decltype(ZARN2VOKK_TRIG)>(ZARN_CLOSEDOOR, ZARN_EXIT));

const CodeTable<0, 10, int32_t> ZARN2VOKK_WALL = {{
    PANEL_WALL,       // ZARN_WALL       0
    PANEL_STEP,       // ZARN_STEP       1
    PANEL_BACK,       // ZARN_BACK       2
    PANEL_FORE,       // ZARN_FORE       3
    PANEL_WATER,      // ZARN_WATER      4
    PANEL_ACID1,      // ZARN_ACID1      5
    PANEL_ACID2,      // ZARN_ACID2      6
    PANEL_LIFTUP,     // ZARN_LIFTUP     7
    PANEL_LIFTDOWN,   // ZARN_LIFTDOWN   8
    PANEL_LIFTLEFT,   // ZARN_LIFTLEFT   9
    PANEL_LIFTRIGHT,  // ZARN_LIFTRIGHT 10
}};

// ZARN numbers its items in another order than VOKK, so the values jump about.
const CodeTable<11, 50, uint8_t> ZARN2VOKK_ITEM = {{
    ITEM_MEDKIT_SMALL,           // ZARN_MEDKIT_SMALL          11
    ITEM_MEDKIT_LARGE,           // ZARN_MEDKIT_LARGE          12
    ITEM_ARMOR_GREEN,            // ZARN_ARMOR_GREEN           13
    ITEM_ARMOR_BLUE,             // ZARN_ARMOR_BLUE            14
    ITEM_SPHERE_BLUE,            // ZARN_SPHERE_BLUE           15
    ITEM_SPHERE_WHITE,           // ZARN_SPHERE_WHITE          16
    ITEM_INVUL,                  // ZARN_INVUL                 17
    ITEM_JETPACK,                // ZARN_JETPACK               18
    ITEM_MEDKIT_BLACK,           // ZARN_MEDKIT_BLACK          19
    ITEM_AMMO_BACKPACK,          // ZARN_AMMO_BACKPACK         20
    ITEM_AMMO_BULLETS,           // ZARN_AMMO_BULLETS          21
    ITEM_AMMO_BULLETS_BOX,       // ZARN_AMMO_BULLETS_BOX      22
    ITEM_AMMO_SHELLS,            // ZARN_AMMO_SHELLS           23
    ITEM_AMMO_SHELLS_BOX,        // ZARN_AMMO_SHELLS_BOX       24
    ITEM_BOTTLE,                 // ZARN_BOTTLE                25
    ITEM_HELMET,                 // ZARN_HELMET                26
    ITEM_AMMO_ROCKET,            // ZARN_AMMO_ROCKET           27
    ITEM_AMMO_ROCKET_BOX,        // ZARN_AMMO_ROCKET_BOX       28
    ITEM_AMMO_CELL,              // ZARN_AMMO_CELL             29
    ITEM_AMMO_CELL_BIG,          // ZARN_AMMO_CELL_BIG         30
    ITEM_WEAPON_SHOTGUN1,        // ZARN_WEAPON_SHOTGUN1       31
    ITEM_WEAPON_SHOTGUN2,        // ZARN_WEAPON_SHOTGUN2       32
    ITEM_WEAPON_CHAINGUN,        // ZARN_WEAPON_CHAINGUN       33
    ITEM_WEAPON_SAW,             // ZARN_WEAPON_SAW            34
    ITEM_WEAPON_ROCKETLAUNCHER,  // ZARN_WEAPON_ROCKETLAUNCHER 35
    ITEM_WEAPON_PLASMA,          // ZARN_WEAPON_PLASMA         36
    ITEM_WEAPON_BFG,             // ZARN_WEAPON_BFG            37
    ITEM_WEAPON_SUPERPULEMET,    // ZARN_WEAPON_SUPERPULEMET   38
    ITEM_NONE,                   // ZARN_DMPOINT               39 (not an item, never read)
    ITEM_NONE,                   // ZARN_REDTEAMPOINT          40
    ITEM_NONE,                   // ZARN_BLUETEAMPOINT         41
    ITEM_NONE,                   // ZARN_REDFLAG               42
    ITEM_NONE,                   // ZARN_BLUEFLAG              43
    ITEM_NONE,                   // ZARN_COLLIDE               44
    ITEM_NONE,                   // ZARN_PRESS                 45
    ITEM_NONE,                   // ZARN_SHOT                  46
    ITEM_NONE,                   // ZARN_START                 47
    ITEM_NONE,                   // ZARN_NOACT                 48
    ITEM_INVIS,                  // ZARN_INVIS                 49
    ITEM_SUIT,                   // ZARN_SUIT                  50
}};

const CodeTable<39, 43, uint8_t> ZARN2VOKK_AREA = {{
    AREA_DMPOINT,        // ZARN_DMPOINT       39
    AREA_REDTEAMPOINT,   // ZARN_REDTEAMPOINT  40
    AREA_BLUETEAMPOINT,  // ZARN_BLUETEAMPOINT 41
    AREA_REDFLAG,        // ZARN_REDFLAG       42
    AREA_BLUEFLAG,       // ZARN_BLUEFLAG      43
}};

const CodeTable<44, 48, uint8_t> ZARN2VOKK_ACT = {{
    ACTIVATE_PLAYERCOLLIDE,                        // ZARN_COLLIDE 44
    ACTIVATE_PLAYERPRESS,                          // ZARN_PRESS   45
    ACTIVATE_SHOT,                                 // ZARN_SHOT    46
    ACTIVATE_MONSTERCOLLIDE | ACTIVATE_NOMONSTER,  // ZARN_START 47: two bits, 34
    0,                                             // ZARN_NOACT   48: no activation at all
}};

const CodeTable<0, 8, uint8_t> ZARN2VOKK_TRIG = {{
    TRIGGER_CLOSETRAP,  // ZARN_CLOSEDOOR 0 (a trap, not TRIGGER_CLOSEDOOR)
    TRIGGER_OPENDOOR,   // ZARN_OPENDOOR  1
    TRIGGER_DOOR,       // ZARN_DOOR      2
    TRIGGER_PRESS,      // ZARN_RANDOM    3
    TRIGGER_PRESS,      // ZARN_EXTENDER  4
    TRIGGER_ONOFF,      // ZARN_SWITCH    5
    TRIGGER_DAMAGE,     // ZARN_DAMAGE    6
    TRIGGER_TELEPORT,   // ZARN_TELEPORT  7
    TRIGGER_EXIT,       // ZARN_EXIT      8
}};

}  // namespace zarn2vokk
