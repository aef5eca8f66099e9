// The in-memory ZARN level that every pass is handed, the ZARN codes and ISCOLLIDE.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "common/failure.h"
#include "common/wrap.h"

namespace zarn2vokk {

// The bytes of a texture name that are kept; one as long names no file.
constexpr size_t nameKept = 4096;

struct Texture {
    std::string NAME;  // as the level gives it, backslashes kept; empty for entry 0
    int32_t W = 0;     // pixel size of the image, or 16 when it cannot be loaded
    int32_t H = 0;
    int32_t ID = 0;     // index in the map's texture block
    int32_t FLAGS = 0;  // panel flags given to walls drawn with it
    // A name longer than any path can be names no file: NAME then holds only
    // its first nameKept bytes (the map keeps far fewer) and these say what
    // the rest was.
    int64_t nameBytes = -1;    // the whole name's length, or -1 when NAME is whole
    bool nulPastKept = false;  // a NUL byte lies in the part not kept
};

// The fields that only trigger tiles carry. They are kept apart from the
// tile array, in the level's triggerFields: one tile in ten or fewer is a
// trigger, and a level of a million tiles would otherwise carry 24 bytes of
// zeros per wall.
struct TriggerFields {
    float SX = 0.0f;  // activation area size, in units of 16 pixels
    float SY = 0.0f;
    int32_t X0 = 0;  // destination point or target rectangle
    int32_t Y0 = 0;
    int32_t X1 = 0;  // just past the target rectangle's right / bottom edge
    int32_t Y1 = 0;
};

struct Tile {
    int32_t T = 0;  // kind
    int32_t S = 0;  // texture index (walls) or subtype (triggers)
    int32_t X = 0;
    int32_t Y = 0;
    int32_t ID = 0;       // panel id once the panel block is written, else -1
    int32_t DID = 0;      // ordinal among switch walls, else -1
    uint32_t trig = 0;    // 1 + its entry of the level's triggerFields; 0: all of them zero
    bool DOOR = false;    // a door-type trigger moves this plain wall
    bool SWITCH = false;  // a timed door moves it
};

// A rectangle: left X, top Y, width, height, in map pixels.
struct Rect {
    int32_t X = 0, Y = 0, W = 0, H = 0;
};

// One ZARN level: what the reader made of the file, completed by the
// analysis and, while the panels are written, by their ids.
struct Level {
    std::string NAME, DESC, MUSIC, SKY;
    // Of a text longer than nameKept bytes only its first nameKept are kept;
    // these give the whole length, -1 when the text is whole.
    int64_t nameBytes = -1, descBytes = -1, musicBytes = -1, skyBytes = -1;
    int32_t WIDTH = 0, HEIGHT = 0;
    std::vector<Texture> TEXTURES;
    std::vector<Tile> TILES;
    std::vector<TriggerFields> triggerFields;
    // Line of the level file where each tile's record starts, for messages.
    std::vector<int64_t> tileLines;
    bool HAVEPANELS = false, HAVEITEMS = false, HAVEAREAS = false, HAVETRIGGERS = false;

    // A tile's trigger fields, read: zero for a tile that has none.
    const TriggerFields &fields(const Tile &T) const
    {
        return T.trig == 0 ? noTriggerFields : triggerFields[T.trig - 1];
    }
    // A tile's trigger fields, to be written: its own entry, made on first
    // use. The reference lasts until the next entry is made.
    TriggerFields &setFields(Tile &T)
    {
        if (T.trig == 0) {
            triggerFields.emplace_back();
            T.trig = uint32_t(triggerFields.size());
        }
        return triggerFields[T.trig - 1];
    }
    // The line where tile I's record starts; 0 when it is not known.
    int64_t tileLine(size_t I) const { return I < tileLines.size() ? tileLines[I] : 0; }
    // The texture entry a wall is measured and drawn with: the one its S
    // names, or the built-in entry 0 when S names none (the analysis has warned).
    const Texture &wallTexture(const Tile &T) const
    {
        Z2V_CHECK(!TEXTURES.empty(), "no built-in texture entry");
        if (T.S < 0 || size_t(T.S) >= TEXTURES.size())
            return TEXTURES[0];
        return TEXTURES[size_t(T.S)];
    }
    // A trigger's target rectangle: (X0, Y0, X1 - X0, Y1 - Y0).
    Rect targetOf(const Tile &T) const
    {
        const TriggerFields &G = fields(T);
        return {G.X0, G.Y0, sub32(G.X1, G.X0), sub32(G.Y1, G.Y0)};
    }
    // A wall's rectangle: its X, Y and the W, H of its texture.
    Rect wallRect(const Tile &T) const
    {
        const Texture &tex = wallTexture(T);
        return {T.X, T.Y, tex.W, tex.H};
    }

private:
    static constexpr TriggerFields noTriggerFields{};
};

// Tile kinds (T).
enum : int32_t {
    ZARN_WALL = 0,
    ZARN_STEP = 1,
    ZARN_BACK = 2,
    ZARN_FORE = 3,
    ZARN_WATER = 4,
    ZARN_ACID1 = 5,
    ZARN_ACID2 = 6,
    ZARN_LIFTUP = 7,
    ZARN_LIFTDOWN = 8,
    ZARN_LIFTLEFT = 9,
    ZARN_LIFTRIGHT = 10,
    ZARN_MEDKIT_SMALL = 11,
    ZARN_MEDKIT_LARGE = 12,
    ZARN_ARMOR_GREEN = 13,
    ZARN_ARMOR_BLUE = 14,
    ZARN_SPHERE_BLUE = 15,
    ZARN_SPHERE_WHITE = 16,
    ZARN_INVUL = 17,
    ZARN_JETPACK = 18,
    ZARN_MEDKIT_BLACK = 19,
    ZARN_AMMO_BACKPACK = 20,
    ZARN_AMMO_BULLETS = 21,
    ZARN_AMMO_BULLETS_BOX = 22,
    ZARN_AMMO_SHELLS = 23,
    ZARN_AMMO_SHELLS_BOX = 24,
    ZARN_BOTTLE = 25,
    ZARN_HELMET = 26,
    ZARN_AMMO_ROCKET = 27,
    ZARN_AMMO_ROCKET_BOX = 28,
    ZARN_AMMO_CELL = 29,
    ZARN_AMMO_CELL_BIG = 30,
    ZARN_WEAPON_SHOTGUN1 = 31,
    ZARN_WEAPON_SHOTGUN2 = 32,
    ZARN_WEAPON_CHAINGUN = 33,
    ZARN_WEAPON_SAW = 34,
    ZARN_WEAPON_ROCKETLAUNCHER = 35,
    ZARN_WEAPON_PLASMA = 36,
    ZARN_WEAPON_BFG = 37,
    ZARN_WEAPON_SUPERPULEMET = 38,
    ZARN_DMPOINT = 39,
    ZARN_REDTEAMPOINT = 40,
    ZARN_BLUETEAMPOINT = 41,
    ZARN_REDFLAG = 42,
    ZARN_BLUEFLAG = 43,
    ZARN_COLLIDE = 44,
    ZARN_PRESS = 45,
    ZARN_SHOT = 46,
    ZARN_START = 47,
    ZARN_NOACT = 48,
    ZARN_INVIS = 49,
    ZARN_SUIT = 50,
};

// Trigger subtypes (S of a trigger); 101..400 are timed doors, 501..800 delayed extenders.
enum : int32_t {
    ZARN_CLOSEDOOR = 0,
    ZARN_OPENDOOR = 1,
    ZARN_DOOR = 2,
    ZARN_RANDOM = 3,
    ZARN_EXTENDER = 4,
    ZARN_SWITCH = 5,
    ZARN_DAMAGE = 6,
    ZARN_TELEPORT = 7,
    ZARN_EXIT = 8,
};

// Families of tile kinds.
inline bool isWallKind(int32_t T) { return T >= 0 && T <= 10; }
inline bool isItemKind(int32_t T) { return (T >= 11 && T <= 38) || T == 49 || T == 50; }
inline bool isAreaKind(int32_t T) { return T >= 39 && T <= 43; }
inline bool isTriggerKind(int32_t T) { return T >= 44 && T <= 48; }
// How many lines a tile record of kind T and subtype S takes.
inline int32_t recordLineCount(int32_t T, int32_t S)
{
    if (!isTriggerKind(T))
        return 4;
    return S == ZARN_EXIT ? 6 : S == ZARN_TELEPORT ? 8 : 10;
}
inline bool isTimedDoor(int32_t S) { return S == ZARN_DOOR || (S >= 101 && S <= 400); }
inline bool isDelayedExtender(int32_t S) { return S >= 501 && S <= 800; }

// True when the two rectangles share at least one pixel; edges that only
// touch do not collide. Sizes enter unchanged and the sums wrap at 32 bits.
bool ISCOLLIDE(int32_t X0, int32_t Y0, int32_t W0, int32_t H0, int32_t X1, int32_t Y1, int32_t W1,
               int32_t H1);

// True when the rectangles share at least one pixel.
inline bool ISCOLLIDE(const Rect &A, const Rect &B)
{
    return ISCOLLIDE(A.X, A.Y, A.W, A.H, B.X, B.Y, B.W, B.H);
}

}  // namespace zarn2vokk
