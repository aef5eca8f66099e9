// Door marking against the plain rule (every door-type trigger tested against
// every plain wall with ISCOLLIDE) on random levels whose rectangles mix the
// common case with the odd ones: zero and negative sizes, sums that wrap,
// walls and target rectangles far larger than the rest.
#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <vector>

#include "analysis/doors.h"
#include "analysis/warnings.h"
#include "level/level.h"

using namespace zarn2vokk;

namespace {

// What the plain rule expects for one tile: door when at least one door-type trigger overlaps the
// wall, timed when at least one of those triggers is a timed one. timed is set only together with
// door, and the test compares the two with the tile's DOOR and SWITCH.
struct Marks {
    bool door, timed;
};

std::vector<Marks> plainMarks(const Level &L)
{
    // One entry per tile, not per wall, so indexes match L.TILES. Entries of triggers and steps
    // stay false, which also checks that markDoors leaves those tiles unmarked.
    std::vector<Marks> M(L.TILES.size(), {false, false});
    for (const Tile &T : L.TILES) {
        if (!isTriggerKind(T.T) || !isDoorType(T.S))
            continue;
        for (size_t J = 0; J < L.TILES.size(); ++J) {
            const Tile &W = L.TILES[J];
            if (W.T != ZARN_WALL)
                continue;
            const Texture &TX = L.wallTexture(W);
            const TriggerFields &F = L.fields(T);
            if (ISCOLLIDE(F.X0, F.Y0, sub32(F.X1, F.X0), sub32(F.Y1, F.Y0), W.X, W.Y, TX.W, TX.H)) {
                M[J].door = true;
                // The marks accumulate over triggers: an untimed door trigger met later must not
                // clear what a timed one set.
                M[J].timed = M[J].timed || isTimedDoor(T.S);
            }
        }
    }
    return M;
}

TEST(DoorMarking, AgreesWithThePlainRule)
{
    // The seed is fixed, so a failing round and tile number come up again on the next run.
    std::mt19937 G(4242);
    const int32_t EXTREMES[] = {INT32_MIN, INT32_MIN + 1, -1, 0, 1, INT32_MAX - 20, INT32_MAX};
    auto coord = [&](int32_t Spread) -> int32_t {
        if (G() % 20 == 0)
            return EXTREMES[G() % 7];
        // For a spread of 200 this gives -25 to 174, so some coordinates are negative.
        return int32_t(G() % uint32_t(Spread)) - Spread / 8;
    };
    const int32_t SUBTYPES[] = {0, 1, 2, 105, 400, 501, 800, 3, 4, 6, 100, 401};
    for (int ROUND = 0; ROUND < 60; ++ROUND) {
        const int32_t SPREAD = ROUND % 3 == 0 ? 200 : ROUND % 3 == 1 ? 4000 : 100000;
        Level L;
        L.TEXTURES = {Texture{"", 16, 16, 0, 2},      Texture{"a", 32, 32, 0, 0},
                      Texture{"b", -8, 40, 1, 0},     Texture{"c", 0, 16, 2, 0},
                      Texture{"d", 5000, 3000, 3, 0}, Texture{"e", INT32_MAX, 2, 4, 0}};
        for (int I = 0; I < 400; ++I) {
            Tile T;
            if (G() % 4 != 0) {
                T.T = G() % 10 == 0 ? ZARN_STEP : ZARN_WALL;
                // Six textures exist, 0 to 5, so 6 and the negative results have none.
                T.S = int32_t(G() % 7) - (G() % 30 == 0 ? 3 : 0);  // some name no texture
                T.X = coord(SPREAD);
                T.Y = coord(SPREAD);
            } else {
                T.T = ZARN_COLLIDE + int32_t(G() % 5);
                T.S = SUBTYPES[G() % 12];
                const int32_t X0 = coord(SPREAD), Y0 = coord(SPREAD);
                const int32_t W = G() % 6 == 0 ? coord(SPREAD) : int32_t(G() % 96),
                              H = G() % 6 == 0 ? coord(SPREAD) : int32_t(G() % 96);
                L.setFields(T) = {1.0f, 1.0f, X0, Y0, add32(X0, W), add32(Y0, H)};
            }
            L.TILES.push_back(T);
        }
        SilentReport silent;  // the warnings of tiles without a texture
        markDoors(L, silent);
        // plainMarks reads neither DOOR nor SWITCH, so running it after markDoors on the same
        // level does not affect its answer.
        const std::vector<Marks> WANT = plainMarks(L);
        for (size_t J = 0; J < L.TILES.size(); ++J) {
            ASSERT_EQ(L.TILES[J].DOOR, WANT[J].door) << "round " << ROUND << ", tile " << J;
            ASSERT_EQ(L.TILES[J].SWITCH, WANT[J].timed) << "round " << ROUND << ", tile " << J;
        }
    }
}

}  // namespace
