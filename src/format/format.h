// The VOKK map format: block types, value constants, record sizes, string
// field widths and record layouts.
// The writer and vokkdump share the constants and sizes. The layout tables
// (field names, offsets, encodings) drive vokkdump's decoding; the record
// writers (records.cpp, triggers.cpp) write their fields in the same order by
// hand, as calls of the binary primitives, and tests/unit/layout_test.cpp
// decodes every writer's bytes through these tables, so the two cannot drift
// apart unnoticed.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace zarn2vokk {

constexpr uint8_t MAP_SIGNATURE[4] = {0x4D, 0x41, 0x50, 0x01};  // "MAP", 1

// Block types.
constexpr uint8_t BLOCK_END = 0, BLOCK_TEXTURES = 1, BLOCK_PANELS = 2, BLOCK_ITEMS = 3,
                  BLOCK_AREAS = 4, BLOCK_TRIGGERS = 6, BLOCK_HEADER = 7;
constexpr int32_t BLOCK_HEADER_SIZE = 9;  // type, reserved, size

// Record sizes.
constexpr int32_t HEADER_RECORD_SIZE = 452, TEXTURE_RECORD_SIZE = 65, PANEL_RECORD_SIZE = 18,
                  ITEM_RECORD_SIZE = 10, AREA_RECORD_SIZE = 10, TRIGGER_RECORD_SIZE = 148,
                  TRIGGER_HEAD_SIZE = 20, TRIGGER_DATA_SIZE = 128;
// The part of a trigger's 128-byte data area that each data layout uses; the
// rest is zero.
constexpr int32_t EXIT_DATA_SIZE = 16, TELEPORT_DATA_SIZE = 11, DOOR_DATA_SIZE = 6,
                  SWITCH_DATA_SIZE = 21, DAMAGE_DATA_SIZE = 5;

// Widths of the string fields.
constexpr uint16_t HEADER_NAME_LEN = 32, HEADER_AUTHOR_LEN = 32, HEADER_DESC_LEN = 256,
                   HEADER_MUSIC_LEN = 64, HEADER_SKY_LEN = 64, TEXTURE_NAME_LEN = 64,
                   EXIT_MAP_LEN = 16;

// Panel types (all but PANEL_NONE single bits).
constexpr int32_t PANEL_NONE = 0, PANEL_WALL = 1, PANEL_BACK = 2, PANEL_FORE = 4, PANEL_WATER = 8,
                  PANEL_ACID1 = 16, PANEL_ACID2 = 32, PANEL_STEP = 64, PANEL_LIFTUP = 128,
                  PANEL_LIFTDOWN = 256, PANEL_OPENDOOR = 512, PANEL_CLOSEDOOR = 1024,
                  PANEL_BLOCKMON = 2048, PANEL_LIFTLEFT = 4096, PANEL_LIFTRIGHT = 8192;
// Panel flags.
constexpr int32_t PANEL_FLAG_BLENDING = 1, PANEL_FLAG_HIDE = 2, PANEL_FLAG_WATERTEXTURES = 4;

// Item types.
constexpr uint8_t ITEM_NONE = 0, ITEM_MEDKIT_SMALL = 1, ITEM_MEDKIT_LARGE = 2,
                  ITEM_MEDKIT_BLACK = 3, ITEM_ARMOR_GREEN = 4, ITEM_ARMOR_BLUE = 5,
                  ITEM_SPHERE_BLUE = 6, ITEM_SPHERE_WHITE = 7, ITEM_SUIT = 8, ITEM_OXYGEN = 9,
                  ITEM_INVUL = 10, ITEM_WEAPON_SAW = 11, ITEM_WEAPON_SHOTGUN1 = 12,
                  ITEM_WEAPON_SHOTGUN2 = 13, ITEM_WEAPON_CHAINGUN = 14,
                  ITEM_WEAPON_ROCKETLAUNCHER = 15, ITEM_WEAPON_PLASMA = 16, ITEM_WEAPON_BFG = 17,
                  ITEM_WEAPON_SUPERPULEMET = 18, ITEM_AMMO_BULLETS = 19, ITEM_AMMO_BULLETS_BOX = 20,
                  ITEM_AMMO_SHELLS = 21, ITEM_AMMO_SHELLS_BOX = 22, ITEM_AMMO_ROCKET = 23,
                  ITEM_AMMO_ROCKET_BOX = 24, ITEM_AMMO_CELL = 25, ITEM_AMMO_CELL_BIG = 26,
                  ITEM_AMMO_BACKPACK = 27, ITEM_KEY_RED = 28, ITEM_KEY_GREEN = 29,
                  ITEM_KEY_BLUE = 30, ITEM_WEAPON_KASTET = 31, ITEM_WEAPON_PISTOL = 32,
                  ITEM_BOTTLE = 33, ITEM_HELMET = 34, ITEM_JETPACK = 35, ITEM_INVIS = 36,
                  ITEM_WEAPON_FLAMETHROWER = 37, ITEM_AMMO_FUELCAN = 38;
// Item options.
constexpr uint8_t ITEM_OPTION_ONLYDM = 1, ITEM_OPTION_FALL = 2;

// Area types.
constexpr uint8_t AREA_NONE = 0, AREA_PLAYERPOINT1 = 1, AREA_PLAYERPOINT2 = 2, AREA_DMPOINT = 3,
                  AREA_REDFLAG = 4, AREA_BLUEFLAG = 5, AREA_DOMFLAG = 6, AREA_REDTEAMPOINT = 7,
                  AREA_BLUETEAMPOINT = 8;

// Trigger types.
constexpr int32_t TRIGGER_NONE = 0, TRIGGER_EXIT = 1, TRIGGER_TELEPORT = 2, TRIGGER_OPENDOOR = 3,
                  TRIGGER_CLOSEDOOR = 4, TRIGGER_DOOR = 5, TRIGGER_DOOR5 = 6, TRIGGER_CLOSETRAP = 7,
                  TRIGGER_TRAP = 8, TRIGGER_PRESS = 9, TRIGGER_SECRET = 10, TRIGGER_LIFTUP = 11,
                  TRIGGER_LIFTDOWN = 12, TRIGGER_LIFT = 13, TRIGGER_TEXTURE = 14, TRIGGER_ON = 15,
                  TRIGGER_OFF = 16, TRIGGER_ONOFF = 17, TRIGGER_SOUND = 18,
                  TRIGGER_SPAWNMONSTER = 19, TRIGGER_SPAWNITEM = 20, TRIGGER_MUSIC = 21,
                  TRIGGER_PUSH = 22, TRIGGER_SCORE = 23, TRIGGER_MESSAGE = 24, TRIGGER_DAMAGE = 25,
                  TRIGGER_HEALTH = 26, TRIGGER_SHOT = 27, TRIGGER_EFFECT = 28, TRIGGER_MAX = 28;
// Activation bits.
constexpr int32_t ACTIVATE_PLAYERCOLLIDE = 1, ACTIVATE_MONSTERCOLLIDE = 2, ACTIVATE_PLAYERPRESS = 4,
                  ACTIVATE_MONSTERPRESS = 8, ACTIVATE_SHOT = 16, ACTIVATE_NOMONSTER = 32,
                  ACTIVATE_CUSTOM = 255;
// Key bits.
constexpr int32_t KEY_RED = 1, KEY_GREEN = 2, KEY_BLUE = 4, KEY_REDTEAM = 8, KEY_BLUETEAM = 16;

// ---- Record layouts -------------------------------------------------------

// UInt16 is a 16-bit id that counts up to 65535 (a panel's texture id).
enum class Encoding : uint8_t { Int32, Int16, UInt16, Byte, Bool, String };

// Which constant family a field's value is shown from.
enum class ValueNames : uint8_t {
    None,
    PanelType,
    PanelFlags,
    ItemType,
    ItemOptions,
    AreaType,
    TriggerType,
    Activation,
    Keys
};

struct Field {
    std::string_view name;  // its length known: listing lines name most fields
    uint16_t offset;
    uint16_t size;
    Encoding encoding;
    ValueNames shownAs;
};

struct Layout {
    const Field *fields;
    size_t count;
    int32_t size;  // bytes of the record (or of the data part of a trigger)
};

// The 9-byte header in front of every block's content: TYPE, RESERVED, SIZE.
extern const Layout BLOCK_HEAD_LAYOUT;

extern const Layout HEADER_LAYOUT, TEXTURE_LAYOUT, PANEL_LAYOUT, ITEM_LAYOUT, AREA_LAYOUT,
    TRIGGER_HEAD_LAYOUT, EXIT_DATA_LAYOUT, TELEPORT_DATA_LAYOUT, DOOR_DATA_LAYOUT,
    SWITCH_DATA_LAYOUT, DAMAGE_DATA_LAYOUT;

// The data layout of a trigger type, or null for a type whose data area is all zero.
const Layout *triggerDataLayout(int32_t triggerType);

// The field of LAYOUT called NAME, or null.
const Field *findField(const Layout &layout, const char *name);
// The field of LAYOUT called NAME; throws std::logic_error when the tables lack it.
const Field &requireField(const Layout &layout, const char *name);
// The number that FIELD holds in the record at RECORD: 32- and 16-bit
// integers signed, UInt16 and bytes unsigned; 0 for a string field.
int64_t fieldValue(const uint8_t *record, const Field &field);

// What a block of each known type holds. BLOCK_KINDS lists them in the order
// in which they stand in a map (header first, end last), each at most once.
struct BlockKind {
    uint8_t type;
    const char *record;          // what one record is called ("panel"); null for BLOCK_END
    int32_t recordSize;          // 0: the block has no content
    const Layout *recordLayout;  // of the whole record; a trigger's data follows its head
    int32_t records;             // the number of records it must hold; -1: any
};
extern const BlockKind BLOCK_KINDS[];
extern const size_t BLOCK_KIND_COUNT;
// The entry of BLOCK_KINDS for TYPE, or null for a type that no map holds.
const BlockKind *blockKindOf(int32_t type);

struct NamedValue {
    int32_t value;
    std::string_view name;  // of a literal: its data() ends with a zero byte
};
// The name of VALUE in FAMILY; null when it has none. For a bit set this is
// the name of that exact value: one bit, or a whole-byte value such as
// ACTIVATE_CUSTOM.
const char *nameOf(ValueNames family, int32_t value);
// The same with its length; empty when it has none.
std::string_view valueName(ValueNames family, int32_t value);
// Families whose values combine bits (panel flags, item options, activation, keys).
bool isBitSet(ValueNames family);
// The name of a block type ("BLOCK_PANELS"), or null.
const char *blockName(int32_t type);
// All named values of FAMILY (for bit sets: one entry per bit); COUNT gets their number.
const NamedValue *familyTable(ValueNames family, size_t &count);

}  // namespace zarn2vokk
