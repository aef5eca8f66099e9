#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_image.h>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

#include "analysis/doors.h"
#include "analysis/textures.h"
#include "image/imagefile.h"
#include "level/level.h"
#include "support/levels.h"

using namespace zarn2vokk;

namespace {

const std::string IMAGES = std::string(Z2V_FIXTURES) + "/images/";
constexpr int32_t HIDE = 2;  // the panel flag of walls drawn with entry 0

// L.TEXTURES as the reader leaves it: entry 0 without a name, then NAMES.
void setTextures(Level &L, const std::vector<std::string> &NAMES)
{
    L.TEXTURES.assign(1, Texture{});
    for (const std::string &N : NAMES)
        L.TEXTURES.push_back(Texture{N});
}

// The console lines of a pass, each with its line break.
template <class Pass> std::string printed(Pass pass)
{
    KeptReport r;
    pass(r);
    std::string s;
    for (const std::string &l : r.lines)
        s += l + "\n";
    return s;
}

// The passes with the converter's own texture sizer.
std::string measure(Level &L)
{
    TextureFiles files;
    return printed([&](Report &r) { measureTextures(L, files.sizer(), r); });
}
std::string markDoors(Level &L)
{
    return printed([&](Report &r) { markDoors(L, r); });
}
std::string analyse(Level &L)
{
    TextureFiles files;
    return printed([&](Report &r) { ANALYSE(L, files.sizer(), r); });
}

// The warning for a load path, with the library's own text for that path.
std::string LOADWARNING(const std::string &PATH)
{
    SDL_Surface *S = IMG_Load(PATH.c_str());
    if (S != nullptr) {
        SDL_FreeSurface(S);
        ADD_FAILURE() << PATH << " was expected not to load";
        return "";
    }
    return "warning: texture " + PATH + " not loaded: " + IMG_GetError() + "\n";
}

void expectTexture(const Level &L, size_t I, int32_t W, int32_t H, int32_t ID, int32_t FLAGS)
{
    ASSERT_LT(I, L.TEXTURES.size());
    const Texture &T = L.TEXTURES[I];
    EXPECT_EQ(T.W, W) << "entry " << I << " (" << T.NAME << ")";
    EXPECT_EQ(T.H, H) << "entry " << I << " (" << T.NAME << ")";
    EXPECT_EQ(T.ID, ID) << "entry " << I << " (" << T.NAME << ")";
    EXPECT_EQ(T.FLAGS, FLAGS) << "entry " << I << " (" << T.NAME << ")";
}

// ---- Texture measurement ----

struct SizeCase {
    const char *FILE;
    int32_t W, H;
};

const SizeCase SIZES[] = {
    {"png_32x16.png", 32, 16}, {"bmp_64x32.bmp", 64, 32},   {"gif_16x48.gif", 16, 48},
    {"jpg_24x24.jpg", 24, 24}, {"tga_128x64.tga", 128, 64}, {"pcx_8x40.pcx", 8, 40},
    {"wall16x16.png", 16, 16}, {"wall32x16.png", 32, 16},   {"wall16x32.png", 16, 32},
    {"wall32x32.png", 32, 32}, {"walls/brick.png", 48, 16},
};

TEST(Textures, SizeOfEveryFormat)
{
    Level L;
    std::vector<std::string> NAMES;
    for (const SizeCase &C : SIZES)
        NAMES.push_back(IMAGES + C.FILE);
    setTextures(L, NAMES);
    EXPECT_EQ(measure(L), "");
    expectTexture(L, 0, 16, 16, 0, HIDE);
    for (size_t I = 0; I < std::size(SIZES); ++I)
        expectTexture(L, I + 1, SIZES[I].W, SIZES[I].H, int32_t(I), 0);
}

// Failed loads among loaded ones: each counts as 16x16, keeps its place in
// the numbering and prints one line, in list order, with the library's text.
TEST(Textures, FailedLoadsWarnInListOrder)
{
    Level L;
    const std::vector<std::string> NAMES = {
        IMAGES + "missing.png",
        IMAGES + "tga_128x64.tga",
        IMAGES + "truncated.png",
        IMAGES + "notimage.png",
        IMAGES + "empty.png",  // entry 5: ID 4 whether loaded or not
        IMAGES + "folder.png",
        IMAGES + "wall32x16.png ",  // a trailing blank is part of the name
        IMAGES + "WALL32X16.PNG",   // and so is the case
        "",
        IMAGES + "gif_16x48.gif",
    };
    setTextures(L, NAMES);
    const std::string OUT = measure(L);

    // A folder is refused before the image library sees it.
    std::string EXPECTED;
    for (const std::string &N : NAMES)
        if (N.find("folder") != std::string::npos)
            EXPECTED += "warning: texture " + N + " not loaded: not a regular file\n";
        else if (N.find("tga_") == std::string::npos && N.find("gif_") == std::string::npos)
            EXPECTED += LOADWARNING(N);
    EXPECT_EQ(OUT, EXPECTED);
    EXPECT_NE(OUT.find("warning: texture  not loaded: "), std::string::npos)
        << "an empty name leaves two blanks in a row";

    expectTexture(L, 0, 16, 16, 0, HIDE);
    for (size_t I = 1; I <= NAMES.size(); ++I) {
        if (I == 2)
            expectTexture(L, I, 128, 64, 1, 0);
        else if (I == 10)
            expectTexture(L, I, 16, 48, 9, 0);
        else
            expectTexture(L, I, 16, 16, int32_t(I - 1), 0);
        EXPECT_EQ(L.TEXTURES[I].NAME, NAMES[I - 1]);
    }
}

// Each image file, by device and inode, is decoded once per run, whatever
// name the level gives it; every texture that names it gets its size.
TEST(Textures, EachFileIsDecodedOnce)
{
    struct CountingFiles final : TextureFiles {
        int decoded = 0;
        bool sizeWithoutDecoding(ImageFile &, const std::string &, TextureSize &) override
        {
            ++decoded;
            return false;
        }
    };
    Level L;
    setTextures(L, {IMAGES + "wall32x16.png", IMAGES + "png_32x16.png", IMAGES + "./wall32x16.png",
                    IMAGES + "walls/../wall32x16.png", IMAGES + "missing.png",
                    IMAGES + "wall32x16.png"});
    CountingFiles files;
    KeptReport r;
    measureTextures(L, files.sizer(), r);
    EXPECT_EQ(files.decoded, 2);
    for (size_t I : {size_t(1), size_t(2), size_t(3), size_t(4), size_t(6)})
        expectTexture(L, I, 32, 16, int32_t(I - 1), 0);
    expectTexture(L, 5, 16, 16, 4, 0);
    ASSERT_EQ(r.warnings.size(), 1u);
    EXPECT_EQ(r.warnings[0].index, 5u);
}

// Names are opened relative to the working directory, every backslash
// turned into a slash; the stored name keeps its backslashes.
TEST(Textures, BackslashNamesLoadThroughSlashes)
{
    Level L;
    ASSERT_EQ(chdir(IMAGES.c_str()), 0);
    const std::vector<std::string> NAMES = {
        "walls\\brick.png",
        "walls\\\\brick.png",  // both turn into slashes: walls//brick.png
        "walls\\nothere.png", "png_32x16.png", "walls/brick.png",
    };
    setTextures(L, NAMES);
    EXPECT_EQ(measure(L), LOADWARNING("walls/nothere.png"));
    expectTexture(L, 1, 48, 16, 0, 0);
    expectTexture(L, 2, 48, 16, 1, 0);
    expectTexture(L, 3, 16, 16, 2, 0);
    expectTexture(L, 4, 32, 16, 3, 0);
    expectTexture(L, 5, 48, 16, 4, 0);
    for (size_t I = 1; I <= NAMES.size(); ++I)
        EXPECT_EQ(L.TEXTURES[I].NAME, NAMES[I - 1]);
}

// The part of the name before a NUL byte names a real image; it must not load.
TEST(Textures, NameWithNulByteIsNotLoaded)
{
    Level L;
    ASSERT_EQ(chdir(IMAGES.c_str()), 0);
    const std::string NAME("png_32x16.png\0x", 15);
    setTextures(L, {NAME});
    EXPECT_EQ(measure(L),
              "warning: texture png_32x16.png\\x00x not loaded: the name holds a NUL byte\n");
    expectTexture(L, 1, 16, 16, 0, 0);
}

// Entry 0 is filled in whatever it held, and its name is left alone.
TEST(Textures, BuiltinEntryAlone)
{
    Level L;
    L.TEXTURES.assign(1, Texture{"kept", 99, 98, 97, 96});
    EXPECT_EQ(measure(L), "");
    ASSERT_EQ(L.TEXTURES.size(), 1u);
    expectTexture(L, 0, 16, 16, 0, HIDE);
    EXPECT_EQ(L.TEXTURES[0].NAME, "kept");
}

TEST(Textures, CountZeroCreatesTheBuiltinEntry)
{
    Level L;
    L.TEXTURES.clear();
    EXPECT_EQ(measure(L), "");
    ASSERT_EQ(L.TEXTURES.size(), 1u);
    expectTexture(L, 0, 16, 16, 0, HIDE);
    EXPECT_EQ(L.TEXTURES[0].NAME, "");
}

struct PlaceholderCase {
    const char *SKYIN, *MUSICIN, *SKYOUT, *MUSICOUT;
};

const PlaceholderCase PLACEHOLDERS[] = {
    {"*NO_BACKGROUND", "*NO_MUSIC", "", ""},
    {"*no_background", "*NO_MUSIC ", "*no_background", "*NO_MUSIC "},
    {"*NO_BACKGROUND ", "NO_MUSIC", "*NO_BACKGROUND ", "NO_MUSIC"},
    {"NO_BACKGROUND", " *NO_MUSIC", "NO_BACKGROUND", " *NO_MUSIC"},
    {"*NO_MUSIC", "*NO_BACKGROUND", "*NO_MUSIC", "*NO_BACKGROUND"},  // each its own
    {"backs\\dusk", "*no_music", "backs\\dusk", "*no_music"},
    {"", "", "", ""},
};

TEST(Textures, Placeholders)
{
    Level L;
    for (const PlaceholderCase &C : PLACEHOLDERS) {
        L.SKY = C.SKYIN;
        L.MUSIC = C.MUSICIN;
        setTextures(L, {});
        measure(L);
        EXPECT_EQ(L.SKY, C.SKYOUT) << "sky \"" << C.SKYIN << "\"";
        EXPECT_EQ(L.MUSIC, C.MUSICOUT) << "music \"" << C.MUSICIN << "\"";
    }
}

// ---- Tile classification and door marking ----

// A tile as a test writes it: the tile, and its trigger fields when it has any.
struct TileSpec {
    Tile tile;
    bool trigger = false;
    TriggerFields fields;
};

TileSpec WALL(int32_t T, int32_t S, int32_t X, int32_t Y)
{
    TileSpec W;
    W.tile.T = T;
    W.tile.S = S;
    W.tile.X = X;
    W.tile.Y = Y;
    return W;
}

TileSpec TRIGGER(int32_t T, int32_t S, int32_t X0, int32_t Y0, int32_t X1, int32_t Y1)
{
    TileSpec R;
    R.tile.T = T;
    R.tile.S = S;
    R.trigger = true;
    R.fields = {1.0f, 1.0f, X0, Y0, X1, Y1};
    return R;
}

// Entry 0 as measured, then a 32x16 and a 16x32 texture.
void sizedTextures(Level &L)
{
    L.TEXTURES = {Texture{"", 16, 16, 0, HIDE}, Texture{"a", 32, 16, 0, 0},
                  Texture{"b", 16, 32, 1, 0}};
}

void setTiles(Level &L, const std::vector<TileSpec> &T)
{
    L.TILES.clear();
    L.triggerFields.clear();
    L.tileLines.clear();
    for (const TileSpec &X : T) {
        Tile &t = L.TILES.emplace_back(X.tile);
        if (X.trigger)
            L.setFields(t) = X.fields;
        // Every field the analysis owns starts off wrong, to show it is set.
        t.ID = 7;
        t.DID = 7;
        L.tileLines.push_back(int64_t(8 + 4 * (L.TILES.size() - 1)));
    }
}

struct SubtypeCase {
    int32_t S;
    bool DOOR, SWITCH;
};

const SubtypeCase SUBTYPES[] = {
    {-1, false, false},
    {ZARN_CLOSEDOOR, true, false},
    {ZARN_OPENDOOR, true, false},
    {ZARN_DOOR, true, true},
    {ZARN_RANDOM, false, false},
    {ZARN_EXTENDER, false, false},
    {ZARN_SWITCH, false, false},
    {ZARN_DAMAGE, false, false},
    {ZARN_TELEPORT, false, false},
    {ZARN_EXIT, false, false},
    {9, false, false},
    {100, false, false},
    {101, true, true},
    {400, true, true},
    {401, false, false},
    {500, false, false},
    {501, true, false},
    {800, true, false},
    {801, false, false},
    {INT32_MIN, false, false},
    {INT32_MAX, false, false},
};

TEST(Doors, SubtypeDecidesTheMarks)
{
    int32_t KIND = ZARN_COLLIDE;
    for (const SubtypeCase &C : SUBTYPES) {
        // A fresh level each time, or after the first case the flag checks could not fail.
        Level L;
        sizedTextures(L);
        // Every trigger kind moves walls alike.
        setTiles(L, {WALL(ZARN_WALL, 0, 0, 0), TRIGGER(KIND, C.S, 0, 0, 16, 16)});
        KIND = KIND == ZARN_NOACT ? ZARN_COLLIDE : KIND + 1;
        EXPECT_EQ(markDoors(L), "");
        EXPECT_EQ(L.TILES[0].DOOR, C.DOOR) << "S = " << C.S;
        EXPECT_EQ(L.TILES[0].SWITCH, C.SWITCH) << "S = " << C.S;
        EXPECT_EQ(L.TILES[0].DID, C.SWITCH ? 0 : -1) << "S = " << C.S;
        EXPECT_FALSE(L.TILES[1].DOOR || L.TILES[1].SWITCH) << "S = " << C.S;
        EXPECT_TRUE(L.HAVETRIGGERS) << "S = " << C.S;
        EXPECT_TRUE(L.HAVEPANELS) << "S = " << C.S;
    }
}

struct OverlapCase {
    int32_t S, X, Y;  // the plain wall: texture index and position
    int32_t RECT[4];  // the door trigger's X0, Y0, X1, Y1
    bool DOOR;
    const char *WHY;
};

const OverlapCase OVERLAPS[] = {
    {0, 0, 0, {0, 0, 16, 16}, true, "the same square"},
    {0, 0, 0, {16, 0, 32, 16}, false, "target starts at the wall's right edge"},
    {0, 0, 0, {15, 0, 31, 16}, true, "target shares the wall's last column"},
    {0, 16, 0, {0, 0, 16, 16}, false, "wall starts at X1"},
    {0, 15, 0, {0, 0, 16, 16}, true, "wall starts one column before X1"},
    {0, 0, 16, {0, 0, 16, 16}, false, "wall starts at Y1"},
    {0, 0, -16, {0, 0, 16, 16}, false, "wall ends where the target starts"},
    {0, 0, 0, {4, 4, 6, 6}, true, "target inside the wall"},
    {0, 4, 4, {0, 0, 64, 64}, true, "wall inside the target"},
    {0, 0, 0, {5, 0, 5, 16}, true, "zero width enters unchanged"},
    {0, 0, 0, {0, 0, 0, 16}, false, "zero width at the wall's left edge"},
    {0, 0, 0, {16, 16, 0, 0}, false, "swapped corners are not normalised"},
    {0, 16, 0, {16, 0, 0, 16}, false, "a negative width is not made positive"},
    {0, -40, -40, {-30, -30, -20, -20}, true, "negative coordinates"},
    // The wall is as large as its texture; entry 0 is 16x16.
    {0, 0, 0, {20, 0, 24, 4}, false, "entry 0 is 16 wide"},
    {1, 0, 0, {20, 0, 24, 4}, true, "entry 1 is 32 wide"},
    {1, 0, 0, {0, 16, 4, 20}, false, "entry 1 is 16 high"},
    {2, 0, 0, {0, 20, 4, 24}, true, "entry 2 is 32 high"},
    {2, 0, 0, {20, 0, 24, 4}, false, "entry 2 is 16 wide"},
};

TEST(Doors, WallRectangleAgainstTargetRectangle)
{
    Level L;
    for (const OverlapCase &C : OVERLAPS) {
        sizedTextures(L);
        setTiles(L, {WALL(ZARN_WALL, C.S, C.X, C.Y), TRIGGER(ZARN_PRESS, ZARN_CLOSEDOOR, C.RECT[0],
                                                             C.RECT[1], C.RECT[2], C.RECT[3])});
        markDoors(L);
        EXPECT_EQ(L.TILES[0].DOOR, C.DOOR) << C.WHY;
        EXPECT_FALSE(L.TILES[0].SWITCH) << C.WHY;
    }
}

// A texture index that names no texture: measured as entry 0 and reported;
// lifts do not use their index and are not reported.
TEST(Doors, TextureIndexOutOfRange)
{
    Level L;
    sizedTextures(L);
    setTiles(L, {
                    WALL(ZARN_WALL, 3, 0, 0),        // one past the last entry
                    WALL(ZARN_WALL, -1, 100, 0),     //
                    WALL(ZARN_ACID2, 1000, 0, 100),  // every drawn wall kind is checked
                    WALL(ZARN_LIFTUP, 99, 0, 200),   // lifts do not use their index
                    WALL(ZARN_LIFTRIGHT, -5, 0, 300), WALL(ZARN_WALL, 4, 0, 400),
                    WALL(ZARN_WALL, 5, 0, 500),
                    TRIGGER(ZARN_PRESS, ZARN_DOOR, 15, 15, 20, 20),      // hits wall 0's last pixel
                    TRIGGER(ZARN_PRESS, ZARN_OPENDOOR, 116, 0, 140, 8),  // just right of wall 1
                    TRIGGER(ZARN_PRESS, ZARN_OPENDOOR, 16, 400, 40, 408),  // just right of wall 5
                    TRIGGER(ZARN_PRESS, ZARN_OPENDOOR, 0, 516, 8, 540),    // just below wall 6
                });
    const std::string OUT = markDoors(L);
    std::string EXPECTED;
    for (const char *W : {"0 (line 8): texture index 3", "1 (line 12): texture index -1",
                          "2 (line 16): texture index 1000", "5 (line 28): texture index 4",
                          "6 (line 32): texture index 5"})
        EXPECTED += std::string("warning: tile ") + W +
                    " names no texture of the level, so its panel is hidden (the built-in "
                    "16x16 entry 0)\n";
    EXPECT_EQ(OUT, EXPECTED);
    EXPECT_TRUE(L.TILES[0].DOOR && L.TILES[0].SWITCH);
    EXPECT_EQ(L.TILES[0].DID, 0);
    for (size_t I = 1; I < 7; ++I)
        EXPECT_FALSE(L.TILES[I].DOOR) << "tile " << I;
}

TEST(Doors, OnlyPlainWallsAreMarked)
{
    Level L;
    for (int32_t T = ZARN_STEP; T <= ZARN_LIFTRIGHT; ++T) {
        sizedTextures(L);
        setTiles(L, {WALL(T, 0, 0, 0), TRIGGER(ZARN_SHOT, ZARN_DOOR, 0, 0, 16, 16),
                     WALL(ZARN_WALL, 0, 0, 0)});
        markDoors(L);
        EXPECT_FALSE(L.TILES[0].DOOR || L.TILES[0].SWITCH) << "kind " << T;
        EXPECT_EQ(L.TILES[0].DID, -1) << "kind " << T;
        EXPECT_TRUE(L.TILES[2].DOOR && L.TILES[2].SWITCH) << "kind " << T;
        EXPECT_EQ(L.TILES[2].DID, 0) << "kind " << T;
    }
}

// Marks add up over triggers before and after the wall and are never cleared;
// switch walls are numbered in tile order; every ID becomes -1.
TEST(Doors, MarksAccumulateAndSwitchWallsAreNumbered)
{
    Level L;
    sizedTextures(L);
    setTiles(L, {
                    TRIGGER(ZARN_START, ZARN_OPENDOOR, 0, 0, 100, 16),   // 0: walls 1, 3, 4
                    WALL(ZARN_WALL, 0, 0, 0),                            // 1: switch wall
                    WALL(ZARN_MEDKIT_SMALL, 0, 0, 0),                    // 2: item
                    WALL(ZARN_WALL, 0, 40, 0),                           // 3: plain door wall
                    WALL(ZARN_WALL, 0, 80, 0),                           // 4: switch wall
                    TRIGGER(ZARN_PRESS, 150, 0, 0, 16, 16),              // 5: timed door, wall 1
                    TRIGGER(ZARN_PRESS, ZARN_DOOR, 80, 0, 96, 16),       // 6: timed door, wall 4
                    TRIGGER(ZARN_PRESS, ZARN_CLOSEDOOR, 80, 0, 96, 16),  // 7: wall 4 again
                    WALL(ZARN_WALL, 0, 200, 0),                          // 8: untouched
                });
    EXPECT_EQ(markDoors(L), "");
    const bool DOOR[] = {false, true, false, true, true, false, false, false, false};
    const bool SWITCH[] = {false, true, false, false, true, false, false, false, false};
    const int32_t DID[] = {-1, 0, -1, -1, 1, -1, -1, -1, -1};
    ASSERT_EQ(L.TILES.size(), std::size(DID));
    for (size_t I = 0; I < L.TILES.size(); ++I) {
        EXPECT_EQ(L.TILES[I].DOOR, DOOR[I]) << "tile " << I;
        EXPECT_EQ(L.TILES[I].SWITCH, SWITCH[I]) << "tile " << I;
        EXPECT_EQ(L.TILES[I].DID, DID[I]) << "tile " << I;
        EXPECT_EQ(L.TILES[I].ID, -1) << "tile " << I;
    }
}

TEST(Doors, NoTriggersNoMarks)
{
    Level L;
    sizedTextures(L);
    setTiles(L, {WALL(ZARN_WALL, 1, 0, 0), WALL(ZARN_WALL, 2, 0, 0), WALL(ZARN_ARMOR_BLUE, 0, 0, 0),
                 WALL(ZARN_DMPOINT, 0, 0, 0)});
    markDoors(L);
    for (const Tile &T : L.TILES) {
        EXPECT_FALSE(T.DOOR || T.SWITCH);
        EXPECT_EQ(T.DID, -1);
        EXPECT_EQ(T.ID, -1);
    }
    EXPECT_TRUE(L.HAVEPANELS && L.HAVEITEMS && L.HAVEAREAS);
    EXPECT_FALSE(L.HAVETRIGGERS);
}

struct KindCase {
    int32_t T;
    bool PANELS, ITEMS, AREAS, TRIGGERS;
};

const KindCase KINDS[] = {
    {ZARN_WALL, true, false, false, false},
    {ZARN_LIFTRIGHT, true, false, false, false},
    {ZARN_MEDKIT_SMALL, false, true, false, false},
    {ZARN_WEAPON_SUPERPULEMET, false, true, false, false},
    {ZARN_DMPOINT, false, false, true, false},
    {ZARN_BLUEFLAG, false, false, true, false},
    {ZARN_COLLIDE, false, false, false, true},
    {ZARN_NOACT, false, false, false, true},
    {ZARN_INVIS, false, true, false, false},
    {ZARN_SUIT, false, true, false, false},
    {-1, false, false, false, false},
    {51, false, false, false, false},
};

TEST(Doors, SectionFlags)
{
    for (const KindCase &C : KINDS) {
        Level L;
        sizedTextures(L);
        // S = 8 (an exit) for a trigger; a texture index for a wall.
        setTiles(L, {WALL(C.T, 0, 0, 0)});
        L.TILES[0].S = isTriggerKind(C.T) ? ZARN_EXIT : 0;
        markDoors(L);
        EXPECT_EQ(L.HAVEPANELS, C.PANELS) << "kind " << C.T;
        EXPECT_EQ(L.HAVEITEMS, C.ITEMS) << "kind " << C.T;
        EXPECT_EQ(L.HAVEAREAS, C.AREAS) << "kind " << C.T;
        EXPECT_EQ(L.HAVETRIGGERS, C.TRIGGERS) << "kind " << C.T;
        EXPECT_EQ(L.TILES[0].ID, -1) << "kind " << C.T;
        EXPECT_EQ(L.TILES[0].DID, -1) << "kind " << C.T;
    }
}

// A tile of no known kind is reported in tile order among the texture-index
// warnings and marks nothing, even when it stands like a door trigger.
TEST(Doors, UnknownKind)
{
    Level L;
    sizedTextures(L);
    setTiles(L, {
                    WALL(ZARN_WALL, 0, 0, 0), TRIGGER(51, ZARN_DOOR, 0, 0, 16, 16),
                    WALL(ZARN_STEP, 7, 0, 0), TRIGGER(-44, ZARN_OPENDOOR, 0, 0, 16, 16),
                    WALL(ZARN_SUIT, 99, 0, 0),  // an item's S is no texture index
                });
    EXPECT_EQ(markDoors(L),
              "warning: tile 1 (line 12): unknown kind 51, left out of the map\n"
              "warning: tile 2 (line 16): texture index 7 names no texture of the level, so its "
              "panel is hidden (the built-in 16x16 entry 0)\n"
              "warning: tile 3 (line 20): unknown kind -44, left out of the map\n");
    for (const Tile &T : L.TILES) {
        EXPECT_FALSE(T.DOOR || T.SWITCH);
        EXPECT_EQ(T.DID, -1);
        EXPECT_EQ(T.ID, -1);
    }
    EXPECT_FALSE(L.HAVETRIGGERS);
    EXPECT_TRUE(L.HAVEPANELS && L.HAVEITEMS);
}

// ---- Both halves ----

// Sizes are measured before the doors are marked, and the texture warnings
// come before the tile warnings.
TEST(Analyse, MeasuresThenMarks)
{
    Level L;
    L.SKY = "*NO_BACKGROUND";
    L.MUSIC = "*NO_MUSIC";
    setTextures(L, {IMAGES + "wall32x32.png", IMAGES + "missing.png"});
    setTiles(L,
             {
                 WALL(ZARN_WALL, 1, 0, 0),                        // 32x32 once measured
                 WALL(ZARN_WALL, 2, 100, 0),                      // 16x16: its image is missing
                 WALL(ZARN_WALL, 3, 200, 0),                      // no such texture
                 TRIGGER(ZARN_PRESS, ZARN_DOOR, 24, 24, 28, 28),  // inside wall 0 only when 32x32
                 TRIGGER(ZARN_PRESS, 501, 116, 0, 120, 4),        // just right of wall 1
                 TRIGGER(ZARN_PRESS, 101, 215, 15, 230, 30),      // wall 2's last pixel
             });
    const std::string OUT = analyse(L);
    EXPECT_EQ(OUT, LOADWARNING(IMAGES + "missing.png") +
                       "warning: tile 2 (line 16): texture index 3 names no texture of the "
                       "level, so its panel is hidden (the built-in 16x16 entry 0)\n");
    EXPECT_EQ(L.SKY, "");
    EXPECT_EQ(L.MUSIC, "");
    expectTexture(L, 1, 32, 32, 0, 0);
    expectTexture(L, 2, 16, 16, 1, 0);
    EXPECT_TRUE(L.TILES[0].DOOR && L.TILES[0].SWITCH);
    EXPECT_FALSE(L.TILES[1].DOOR);
    EXPECT_TRUE(L.TILES[2].DOOR && L.TILES[2].SWITCH);
    EXPECT_EQ(L.TILES[0].DID, 0);
    EXPECT_EQ(L.TILES[2].DID, 1);
}

}  // namespace
