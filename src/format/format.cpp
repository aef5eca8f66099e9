/*
 * Holds the tables that describe each record of the map format byte by byte, and the tables that
 * turn stored numbers into constant names, with small lookup functions over both. A reader goes
 * from a block's type to its BlockKind, from there to a Layout, and from a Field to a number
 * through fieldValue; the field's ValueNames family then leads valueName to a name. For a trigger,
 * the type read from the head picks a second layout for the data area. The tables are constant and
 * the functions keep no state, so calls may come in any order.
 */
#include "format/format.h"

#include <cstring>
#include <stdexcept>
#include <string>

#include "common/byteorder.h"

namespace zarn2vokk {

namespace {

constexpr Field BLOCK_HEAD_FIELDS[] = {
    {"TYPE", 0, 1, Encoding::Byte, ValueNames::None},
    {"RESERVED", 1, 4, Encoding::Int32, ValueNames::None},
    {"SIZE", 5, 4, Encoding::Int32, ValueNames::None},
};
// The offsets are running sums of the sizes: 32 + 32 + 256 puts MUSIC at 320, and HEIGHT at 450
// plus its 2 bytes ends the record at 452. Changing one width moves every later offset.
constexpr Field HEADER_FIELDS[] = {
    {"NAME", 0, HEADER_NAME_LEN, Encoding::String, ValueNames::None},
    {"AUTHOR", 32, HEADER_AUTHOR_LEN, Encoding::String, ValueNames::None},
    {"DESC", 64, HEADER_DESC_LEN, Encoding::String, ValueNames::None},
    {"MUSIC", 320, HEADER_MUSIC_LEN, Encoding::String, ValueNames::None},
    {"SKY", 384, HEADER_SKY_LEN, Encoding::String, ValueNames::None},
    {"WIDTH", 448, 2, Encoding::Int16, ValueNames::None},
    {"HEIGHT", 450, 2, Encoding::Int16, ValueNames::None},
};
constexpr Field TEXTURE_FIELDS[] = {
    {"NAME", 0, TEXTURE_NAME_LEN, Encoding::String, ValueNames::None},
    {"ANIM", 64, 1, Encoding::Byte, ValueNames::None},
};
// TYP is a signed 16-bit field, which still holds the highest type bit, 8192. TEX is unsigned, so
// an id above 32767 does not turn negative when decoded.
constexpr Field PANEL_FIELDS[] = {
    {"X", 0, 4, Encoding::Int32, ValueNames::None},
    {"Y", 4, 4, Encoding::Int32, ValueNames::None},
    {"W", 8, 2, Encoding::Int16, ValueNames::None},
    {"H", 10, 2, Encoding::Int16, ValueNames::None},
    {"TEX", 12, 2, Encoding::UInt16, ValueNames::None},
    {"TYP", 14, 2, Encoding::Int16, ValueNames::PanelType},
    {"ALPHA", 16, 1, Encoding::Byte, ValueNames::None},
    {"FLAGS", 17, 1, Encoding::Byte, ValueNames::PanelFlags},
};
constexpr Field ITEM_FIELDS[] = {
    {"X", 0, 4, Encoding::Int32, ValueNames::None},
    {"Y", 4, 4, Encoding::Int32, ValueNames::None},
    {"TYP", 8, 1, Encoding::Byte, ValueNames::ItemType},
    {"OPTIONS", 9, 1, Encoding::Byte, ValueNames::ItemOptions},
};
constexpr Field AREA_FIELDS[] = {
    {"X", 0, 4, Encoding::Int32, ValueNames::None},
    {"Y", 4, 4, Encoding::Int32, ValueNames::None},
    {"TYP", 8, 1, Encoding::Byte, ValueNames::AreaType},
    {"DIR", 9, 1, Encoding::Byte, ValueNames::None},
};
// Records are packed without padding: ENABLED takes one byte, so TEXPAN starts at the odd offset
// 13. A C++ struct laid over the bytes would normally not match. TYP, at offset 17, is the value
// that triggerDataLayout needs to choose the layout of the bytes after the head.
constexpr Field TRIGGER_HEAD_FIELDS[] = {
    {"X", 0, 4, Encoding::Int32, ValueNames::None},
    {"Y", 4, 4, Encoding::Int32, ValueNames::None},
    {"W", 8, 2, Encoding::Int16, ValueNames::None},
    {"H", 10, 2, Encoding::Int16, ValueNames::None},
    {"ENABLED", 12, 1, Encoding::Byte, ValueNames::None},
    {"TEXPAN", 13, 4, Encoding::Int32, ValueNames::None},
    {"TYP", 17, 1, Encoding::Byte, ValueNames::TriggerType},
    {"ACT", 18, 1, Encoding::Byte, ValueNames::Activation},
    {"KEYS", 19, 1, Encoding::Byte, ValueNames::Keys},
};
// Data offsets are from the start of the 128-byte data area.
constexpr Field EXIT_FIELDS[] = {
    {"MAP", 0, EXIT_MAP_LEN, Encoding::String, ValueNames::None},
};
// To read these fields with fieldValue, pass a pointer to the data area, 20 bytes into the trigger
// record, not to the record itself: X here is at byte 20 of the trigger, while X of the head is at
// byte 0.
constexpr Field TELEPORT_FIELDS[] = {
    {"X", 0, 4, Encoding::Int32, ValueNames::None},
    {"Y", 4, 4, Encoding::Int32, ValueNames::None},
    {"KELT", 8, 1, Encoding::Bool, ValueNames::None},
    {"SILENT", 9, 1, Encoding::Bool, ValueNames::None},
    {"DIR", 10, 1, Encoding::Byte, ValueNames::None},
};
constexpr Field DOOR_FIELDS[] = {
    {"PANELID", 0, 4, Encoding::Int32, ValueNames::None},
    {"NOSOUND", 4, 1, Encoding::Bool, ValueNames::None},
    {"KELT", 5, 1, Encoding::Bool, ValueNames::None},
};
constexpr Field SWITCH_FIELDS[] = {
    {"X", 0, 4, Encoding::Int32, ValueNames::None},
    {"Y", 4, 4, Encoding::Int32, ValueNames::None},
    {"W", 8, 2, Encoding::Int16, ValueNames::None},
    {"H", 10, 2, Encoding::Int16, ValueNames::None},
    {"WAIT", 12, 2, Encoding::Int16, ValueNames::None},
    {"COUNT", 14, 2, Encoding::Int16, ValueNames::None},
    {"MONSTERID", 16, 4, Encoding::Int32, ValueNames::None},
    {"RANDOM", 20, 1, Encoding::Bool, ValueNames::None},
};
constexpr Field DAMAGE_FIELDS[] = {
    {"DAMAGE", 0, 2, Encoding::Int16, ValueNames::None},
    {"INTERVAL", 2, 2, Encoding::Int16, ValueNames::None},
    {"KIND", 4, 1, Encoding::Byte, ValueNames::None},
};

// N is deduced from the array, so the field count cannot disagree with the table. The Layout keeps
// a pointer to the array, which must therefore outlive it; the tables here have static storage.
template <size_t N> constexpr Layout makeLayout(const Field (&fields)[N], int32_t size)
{
    return Layout{fields, N, size};
}

// Each layout's fields must tile its record exactly, in order.
template <size_t N> constexpr bool contiguous(const Field (&fields)[N], int32_t size)
{
    // The offset at which the next field must start. For DOOR_FIELDS it goes 0, 4, 5, 6, and the
    // last value must equal DOOR_DATA_SIZE. A gap, an overlap or two swapped rows makes some
    // offset differ, and a missing last field leaves the sum short.
    int32_t at = 0;
    for (size_t i = 0; i < N; ++i) {
        if (fields[i].offset != at)
            return false;
        at += fields[i].size;
    }
    return at == size;
}
// Checked while compiling, so a size constant in the header and its table here have to be changed
// together or the build stops. A new layout needs its own line here to be covered.
static_assert(contiguous(BLOCK_HEAD_FIELDS, BLOCK_HEADER_SIZE));
static_assert(contiguous(HEADER_FIELDS, HEADER_RECORD_SIZE));
static_assert(contiguous(TEXTURE_FIELDS, TEXTURE_RECORD_SIZE));
static_assert(contiguous(PANEL_FIELDS, PANEL_RECORD_SIZE));
static_assert(contiguous(ITEM_FIELDS, ITEM_RECORD_SIZE));
static_assert(contiguous(AREA_FIELDS, AREA_RECORD_SIZE));
static_assert(contiguous(TRIGGER_HEAD_FIELDS, TRIGGER_HEAD_SIZE));
static_assert(contiguous(EXIT_FIELDS, EXIT_DATA_SIZE));
static_assert(contiguous(TELEPORT_FIELDS, TELEPORT_DATA_SIZE));
static_assert(contiguous(DOOR_FIELDS, DOOR_DATA_SIZE));
static_assert(contiguous(SWITCH_FIELDS, SWITCH_DATA_SIZE));
static_assert(contiguous(DAMAGE_FIELDS, DAMAGE_DATA_SIZE));
// The trigger tables above tile only the head and the used part of the data area, so the sum for
// the full record is checked apart: 20 + 128 = 148.
static_assert(TRIGGER_HEAD_SIZE + TRIGGER_DATA_SIZE == TRIGGER_RECORD_SIZE);

// The value 5 belongs to no block type, so blockName(5) gives null.
constexpr NamedValue BLOCK_NAMES[] = {
    {BLOCK_END, "BLOCK_END"},       {BLOCK_TEXTURES, "BLOCK_TEXTURES"},
    {BLOCK_PANELS, "BLOCK_PANELS"}, {BLOCK_ITEMS, "BLOCK_ITEMS"},
    {BLOCK_AREAS, "BLOCK_AREAS"},   {BLOCK_TRIGGERS, "BLOCK_TRIGGERS"},
    {BLOCK_HEADER, "BLOCK_HEADER"},
};
constexpr NamedValue PANELTYPE_NAMES[] = {
    {PANEL_NONE, "PANEL_NONE"},           {PANEL_WALL, "PANEL_WALL"},
    {PANEL_BACK, "PANEL_BACK"},           {PANEL_FORE, "PANEL_FORE"},
    {PANEL_WATER, "PANEL_WATER"},         {PANEL_ACID1, "PANEL_ACID1"},
    {PANEL_ACID2, "PANEL_ACID2"},         {PANEL_STEP, "PANEL_STEP"},
    {PANEL_LIFTUP, "PANEL_LIFTUP"},       {PANEL_LIFTDOWN, "PANEL_LIFTDOWN"},
    {PANEL_OPENDOOR, "PANEL_OPENDOOR"},   {PANEL_CLOSEDOOR, "PANEL_CLOSEDOOR"},
    {PANEL_BLOCKMON, "PANEL_BLOCKMON"},   {PANEL_LIFTLEFT, "PANEL_LIFTLEFT"},
    {PANEL_LIFTRIGHT, "PANEL_LIFTRIGHT"},
};
// There is no entry for 0: a flags byte with no bit set has no name, unlike a panel type of 0,
// which is PANEL_NONE.
constexpr NamedValue PANELFLAG_NAMES[] = {
    {PANEL_FLAG_BLENDING, "PANEL_FLAG_BLENDING"},
    {PANEL_FLAG_HIDE, "PANEL_FLAG_HIDE"},
    {PANEL_FLAG_WATERTEXTURES, "PANEL_FLAG_WATERTEXTURES"},
};
constexpr NamedValue ITEMTYPE_NAMES[] = {
    {ITEM_NONE, "ITEM_NONE"},
    {ITEM_MEDKIT_SMALL, "ITEM_MEDKIT_SMALL"},
    {ITEM_MEDKIT_LARGE, "ITEM_MEDKIT_LARGE"},
    {ITEM_MEDKIT_BLACK, "ITEM_MEDKIT_BLACK"},
    {ITEM_ARMOR_GREEN, "ITEM_ARMOR_GREEN"},
    {ITEM_ARMOR_BLUE, "ITEM_ARMOR_BLUE"},
    {ITEM_SPHERE_BLUE, "ITEM_SPHERE_BLUE"},
    {ITEM_SPHERE_WHITE, "ITEM_SPHERE_WHITE"},
    {ITEM_SUIT, "ITEM_SUIT"},
    {ITEM_OXYGEN, "ITEM_OXYGEN"},
    {ITEM_INVUL, "ITEM_INVUL"},
    {ITEM_WEAPON_SAW, "ITEM_WEAPON_SAW"},
    {ITEM_WEAPON_SHOTGUN1, "ITEM_WEAPON_SHOTGUN1"},
    {ITEM_WEAPON_SHOTGUN2, "ITEM_WEAPON_SHOTGUN2"},
    {ITEM_WEAPON_CHAINGUN, "ITEM_WEAPON_CHAINGUN"},
    {ITEM_WEAPON_ROCKETLAUNCHER, "ITEM_WEAPON_ROCKETLAUNCHER"},
    {ITEM_WEAPON_PLASMA, "ITEM_WEAPON_PLASMA"},
    {ITEM_WEAPON_BFG, "ITEM_WEAPON_BFG"},
    {ITEM_WEAPON_SUPERPULEMET, "ITEM_WEAPON_SUPERPULEMET"},
    {ITEM_AMMO_BULLETS, "ITEM_AMMO_BULLETS"},
    {ITEM_AMMO_BULLETS_BOX, "ITEM_AMMO_BULLETS_BOX"},
    {ITEM_AMMO_SHELLS, "ITEM_AMMO_SHELLS"},
    {ITEM_AMMO_SHELLS_BOX, "ITEM_AMMO_SHELLS_BOX"},
    {ITEM_AMMO_ROCKET, "ITEM_AMMO_ROCKET"},
    {ITEM_AMMO_ROCKET_BOX, "ITEM_AMMO_ROCKET_BOX"},
    {ITEM_AMMO_CELL, "ITEM_AMMO_CELL"},
    {ITEM_AMMO_CELL_BIG, "ITEM_AMMO_CELL_BIG"},
    {ITEM_AMMO_BACKPACK, "ITEM_AMMO_BACKPACK"},
    {ITEM_KEY_RED, "ITEM_KEY_RED"},
    {ITEM_KEY_GREEN, "ITEM_KEY_GREEN"},
    {ITEM_KEY_BLUE, "ITEM_KEY_BLUE"},
    {ITEM_WEAPON_KASTET, "ITEM_WEAPON_KASTET"},
    {ITEM_WEAPON_PISTOL, "ITEM_WEAPON_PISTOL"},
    {ITEM_BOTTLE, "ITEM_BOTTLE"},
    {ITEM_HELMET, "ITEM_HELMET"},
    {ITEM_JETPACK, "ITEM_JETPACK"},
    {ITEM_INVIS, "ITEM_INVIS"},
    {ITEM_WEAPON_FLAMETHROWER, "ITEM_WEAPON_FLAMETHROWER"},
    {ITEM_AMMO_FUELCAN, "ITEM_AMMO_FUELCAN"},
};
constexpr NamedValue ITEMOPTION_NAMES[] = {
    {ITEM_OPTION_ONLYDM, "ITEM_OPTION_ONLYDM"},
    {ITEM_OPTION_FALL, "ITEM_OPTION_FALL"},
};
constexpr NamedValue AREATYPE_NAMES[] = {
    {AREA_NONE, "AREA_NONE"},
    {AREA_PLAYERPOINT1, "AREA_PLAYERPOINT1"},
    {AREA_PLAYERPOINT2, "AREA_PLAYERPOINT2"},
    {AREA_DMPOINT, "AREA_DMPOINT"},
    {AREA_REDFLAG, "AREA_REDFLAG"},
    {AREA_BLUEFLAG, "AREA_BLUEFLAG"},
    {AREA_DOMFLAG, "AREA_DOMFLAG"},
    {AREA_REDTEAMPOINT, "AREA_REDTEAMPOINT"},
    {AREA_BLUETEAMPOINT, "AREA_BLUETEAMPOINT"},
};
// TRIGGER_MAX is left out because it equals TRIGGER_EFFECT (28); a lookup by value could only ever
// find the first of the two.
constexpr NamedValue TRIGGERTYPE_NAMES[] = {
    {TRIGGER_NONE, "TRIGGER_NONE"},
    {TRIGGER_EXIT, "TRIGGER_EXIT"},
    {TRIGGER_TELEPORT, "TRIGGER_TELEPORT"},
    {TRIGGER_OPENDOOR, "TRIGGER_OPENDOOR"},
    {TRIGGER_CLOSEDOOR, "TRIGGER_CLOSEDOOR"},
    {TRIGGER_DOOR, "TRIGGER_DOOR"},
    {TRIGGER_DOOR5, "TRIGGER_DOOR5"},
    {TRIGGER_CLOSETRAP, "TRIGGER_CLOSETRAP"},
    {TRIGGER_TRAP, "TRIGGER_TRAP"},
    {TRIGGER_PRESS, "TRIGGER_PRESS"},
    {TRIGGER_SECRET, "TRIGGER_SECRET"},
    {TRIGGER_LIFTUP, "TRIGGER_LIFTUP"},
    {TRIGGER_LIFTDOWN, "TRIGGER_LIFTDOWN"},
    {TRIGGER_LIFT, "TRIGGER_LIFT"},
    {TRIGGER_TEXTURE, "TRIGGER_TEXTURE"},
    {TRIGGER_ON, "TRIGGER_ON"},
    {TRIGGER_OFF, "TRIGGER_OFF"},
    {TRIGGER_ONOFF, "TRIGGER_ONOFF"},
    {TRIGGER_SOUND, "TRIGGER_SOUND"},
    {TRIGGER_SPAWNMONSTER, "TRIGGER_SPAWNMONSTER"},
    {TRIGGER_SPAWNITEM, "TRIGGER_SPAWNITEM"},
    {TRIGGER_MUSIC, "TRIGGER_MUSIC"},
    {TRIGGER_PUSH, "TRIGGER_PUSH"},
    {TRIGGER_SCORE, "TRIGGER_SCORE"},
    {TRIGGER_MESSAGE, "TRIGGER_MESSAGE"},
    {TRIGGER_DAMAGE, "TRIGGER_DAMAGE"},
    {TRIGGER_HEALTH, "TRIGGER_HEALTH"},
    {TRIGGER_SHOT, "TRIGGER_SHOT"},
    {TRIGGER_EFFECT, "TRIGGER_EFFECT"},
};
// One entry per bit, as familyTable promises for a bit set. ACTIVATE_CUSTOM (255) would look like
// one more bit to a caller walking this table, so it stands in a table of its own that valueName
// also consults.
constexpr NamedValue ACTIVATION_NAMES[] = {
    {ACTIVATE_PLAYERCOLLIDE, "ACTIVATE_PLAYERCOLLIDE"},
    {ACTIVATE_MONSTERCOLLIDE, "ACTIVATE_MONSTERCOLLIDE"},
    {ACTIVATE_PLAYERPRESS, "ACTIVATE_PLAYERPRESS"},
    {ACTIVATE_MONSTERPRESS, "ACTIVATE_MONSTERPRESS"},
    {ACTIVATE_SHOT, "ACTIVATE_SHOT"},
    {ACTIVATE_NOMONSTER, "ACTIVATE_NOMONSTER"},
};
// Values of a bit set that have a name of their own, beside the single bits.
constexpr NamedValue ACTIVATION_WHOLE_NAMES[] = {
    {ACTIVATE_CUSTOM, "ACTIVATE_CUSTOM"},
};
constexpr NamedValue KEY_NAMES[] = {
    {KEY_RED, "KEY_RED"},         {KEY_GREEN, "KEY_GREEN"},       {KEY_BLUE, "KEY_BLUE"},
    {KEY_REDTEAM, "KEY_REDTEAM"}, {KEY_BLUETEAM, "KEY_BLUETEAM"},
};

// Searches by value, not by index, so tables may have gaps and any order; with duplicate values
// the first entry wins. No match gives an empty view, whose data() is null.
template <size_t N> std::string_view lookup(const NamedValue (&table)[N], int32_t value)
{
    for (const NamedValue &entry : table)
        if (entry.value == value)
            return entry.name;
    return {};
}

}  // namespace

// These are constant-initialised, since makeLayout is constexpr and its arguments are constants,
// so code that runs during another file's static initialisation already sees them filled in. The
// extern declarations in the header give these const objects external linkage.
const Layout BLOCK_HEAD_LAYOUT = makeLayout(BLOCK_HEAD_FIELDS, BLOCK_HEADER_SIZE);
const Layout HEADER_LAYOUT = makeLayout(HEADER_FIELDS, HEADER_RECORD_SIZE);
const Layout TEXTURE_LAYOUT = makeLayout(TEXTURE_FIELDS, TEXTURE_RECORD_SIZE);
const Layout PANEL_LAYOUT = makeLayout(PANEL_FIELDS, PANEL_RECORD_SIZE);
const Layout ITEM_LAYOUT = makeLayout(ITEM_FIELDS, ITEM_RECORD_SIZE);
const Layout AREA_LAYOUT = makeLayout(AREA_FIELDS, AREA_RECORD_SIZE);
const Layout TRIGGER_HEAD_LAYOUT = makeLayout(TRIGGER_HEAD_FIELDS, TRIGGER_HEAD_SIZE);
const Layout EXIT_DATA_LAYOUT = makeLayout(EXIT_FIELDS, EXIT_DATA_SIZE);
const Layout TELEPORT_DATA_LAYOUT = makeLayout(TELEPORT_FIELDS, TELEPORT_DATA_SIZE);
const Layout DOOR_DATA_LAYOUT = makeLayout(DOOR_FIELDS, DOOR_DATA_SIZE);
const Layout SWITCH_DATA_LAYOUT = makeLayout(SWITCH_FIELDS, SWITCH_DATA_SIZE);
const Layout DAMAGE_DATA_LAYOUT = makeLayout(DAMAGE_FIELDS, DAMAGE_DATA_SIZE);

// Null is also the answer for a number that is no trigger type at all, such as 99, so it does not
// show that the type is valid.
const Layout *triggerDataLayout(int32_t triggerType)
{
    switch (triggerType) {
    case TRIGGER_EXIT: return &EXIT_DATA_LAYOUT;
    case TRIGGER_TELEPORT: return &TELEPORT_DATA_LAYOUT;
    // Doors, traps and lifts share one layout, with PANELID at offset 0. A new trigger type that
    // stores data needs a case in this switch; otherwise it falls to the default and counts as
    // having none.
    case TRIGGER_OPENDOOR:
    case TRIGGER_CLOSEDOOR:
    case TRIGGER_DOOR:
    case TRIGGER_DOOR5:
    case TRIGGER_CLOSETRAP:
    case TRIGGER_TRAP:
    case TRIGGER_LIFTUP:
    case TRIGGER_LIFTDOWN:
    case TRIGGER_LIFT: return &DOOR_DATA_LAYOUT;
    case TRIGGER_PRESS:
    case TRIGGER_ON:
    case TRIGGER_OFF:
    case TRIGGER_ONOFF: return &SWITCH_DATA_LAYOUT;
    case TRIGGER_DAMAGE: return &DAMAGE_DATA_LAYOUT;
    default: return nullptr;
    }
}

// Compares the text, not the pointers, and the whole of it with case: "W" does not find "WIDTH".
// NAME must not be null, as a string_view is built from it.
const Field *findField(const Layout &layout, const char *name)
{
    for (size_t i = 0; i < layout.count; ++i)
        if (layout.fields[i].name == name)
            return &layout.fields[i];
    return nullptr;
}

// For names the code itself relies on; findField is for names that may be absent. The reference
// points into the static tables and stays valid for the whole run.
const Field &requireField(const Layout &layout, const char *name)
{
    const Field *f = findField(layout, name);
    if (f == nullptr)
        // A broken table, caught by the tests; no user ever sees it.
        throw std::logic_error(std::string("no field ") + name +
                               " in the format tables");  // not a message
    return *f;
}

// RECORD must have at least offset + size readable bytes, as no length is passed to check against.
// Each result fits in 32 bits, so it can go on to valueName without loss.
int64_t fieldValue(const uint8_t *record, const Field &field)
{
    const uint8_t *p = record + field.offset;
    switch (field.encoding) {
    // The cast restores the sign before widening to 64 bits: the bytes FF FF FF FF give -1, not
    // 4294967295. Likewise FF FF is -1 as Int16 but 65535 as UInt16.
    case Encoding::Int32: return int32_t(getLE32(p));
    case Encoding::Int16: return int16_t(getLE16(p));
    case Encoding::UInt16: return getLE16(p);
    case Encoding::Byte:
    // A Bool is not reduced to 0 or 1: a stored 7 comes back as 7.
    case Encoding::Bool: return p[0];
    case Encoding::String: break;
    }
    return 0;
}

// For triggers recordSize (148) is larger than the size of the layout given (20), so step from
// record to record by recordSize, not by recordLayout->size. The end row has null pointers, to be
// checked before use.
const BlockKind BLOCK_KINDS[] = {
    {BLOCK_HEADER, "header", HEADER_RECORD_SIZE, &HEADER_LAYOUT, 1},
    {BLOCK_TEXTURES, "texture", TEXTURE_RECORD_SIZE, &TEXTURE_LAYOUT, -1},
    {BLOCK_PANELS, "panel", PANEL_RECORD_SIZE, &PANEL_LAYOUT, -1},
    {BLOCK_ITEMS, "item", ITEM_RECORD_SIZE, &ITEM_LAYOUT, -1},
    {BLOCK_AREAS, "area", AREA_RECORD_SIZE, &AREA_LAYOUT, -1},
    {BLOCK_TRIGGERS, "trigger", TRIGGER_RECORD_SIZE, &TRIGGER_HEAD_LAYOUT, -1},
    {BLOCK_END, nullptr, 0, nullptr, 0},
};
// Other files see BLOCK_KINDS declared without a bound and cannot apply sizeof to it, so the count
// has to be worked out here, where the array is complete.
const size_t BLOCK_KIND_COUNT = sizeof(BLOCK_KINDS) / sizeof(BLOCK_KINDS[0]);

// TYPE is compared at its full width, so 256 is not mistaken for BLOCK_END (0); it finds nothing,
// as 5 does.
const BlockKind *blockKindOf(int32_t type)
{
    for (const BlockKind &kind : BLOCK_KINDS)
        if (kind.type == type)
            return &kind;
    return nullptr;
}

// PanelType is not among these although its values are single bits: a panel type is treated as one
// choice, so 3 (PANEL_WALL with PANEL_BACK) is simply a value without a name. A new bit family
// must be added here as well as in familyTable.
bool isBitSet(ValueNames family)
{
    return family == ValueNames::PanelFlags || family == ValueNames::ItemOptions ||
           family == ValueNames::Activation || family == ValueNames::Keys;
}

const NamedValue *familyTable(ValueNames family, size_t &count)
{
// Expands to two statements, the second a return, so it fits directly after a case label but not
// as the body of an if without braces. T must be the array itself; sizeof on a pointer would give
// a wrong count.
#define Z2V_TABLE(T)                                                                               \
    count = sizeof(T) / sizeof(T[0]);                                                              \
    return T
    // With no default, a compiler that checks switches over enums can point out a family that was
    // added without a table.
    switch (family) {
    case ValueNames::PanelType: Z2V_TABLE(PANELTYPE_NAMES);
    case ValueNames::PanelFlags: Z2V_TABLE(PANELFLAG_NAMES);
    case ValueNames::ItemType: Z2V_TABLE(ITEMTYPE_NAMES);
    case ValueNames::ItemOptions: Z2V_TABLE(ITEMOPTION_NAMES);
    case ValueNames::AreaType: Z2V_TABLE(AREATYPE_NAMES);
    case ValueNames::TriggerType: Z2V_TABLE(TRIGGERTYPE_NAMES);
    case ValueNames::Activation: Z2V_TABLE(ACTIVATION_NAMES);
    case ValueNames::Keys: Z2V_TABLE(KEY_NAMES);
    case ValueNames::None: break;
    }
#undef Z2V_TABLE
    // COUNT is set on this path too, so a caller that loops up to it never touches the null table.
    count = 0;
    return nullptr;
}

std::string_view valueName(ValueNames family, int32_t value)
{
    size_t count = 0;
    const NamedValue *table = familyTable(family, count);
    for (size_t i = 0; i < count; ++i)
        if (table[i].value == value)
            return table[i].name;
    // Reached only when no single bit matched: 16 is found above as ACTIVATE_SHOT, 255 is found
    // here, and a mix such as 3 is in neither table and gives an empty view.
    if (family == ValueNames::Activation)
        return lookup(ACTIVATION_WHOLE_NAMES, value);
    return {};
}

const char *nameOf(ValueNames family, int32_t value)
{
    const std::string_view n = valueName(family, value);
    // The view carries no terminator of its own, but the tables are built from string literals, so
    // data() works as a C string. It points to static storage and must not be freed.
    return n.empty() ? nullptr : n.data();
}

const char *blockName(int32_t type)
{
    const std::string_view n = lookup(BLOCK_NAMES, type);
    return n.empty() ? nullptr : n.data();
}

}  // namespace zarn2vokk
