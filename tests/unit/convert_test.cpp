// The conversion tables and the activation-area rounding. Expected values are
// the VOKK codes written out as numbers, so a wrong constant name in the
// tables cannot hide behind the same name here.
#include "convert/tables.h"
#include "common/failure.h"

#include <gtest/gtest.h>

#include <climits>
#include <limits>

#include "convert/triggers.h"

using namespace zarn2vokk;

namespace {

TEST(Tables, AnIndexOutsideTheRangeStopsTheRun)
{
    EXPECT_THROW(ZARN2VOKK_WALL[-1], RunError);
    EXPECT_THROW(ZARN2VOKK_WALL[11], RunError);
    EXPECT_THROW(ZARN2VOKK_ITEM[10], RunError);
    EXPECT_THROW(ZARN2VOKK_ITEM[51], RunError);
    EXPECT_THROW(ZARN2VOKK_AREA[38], RunError);
    EXPECT_THROW(ZARN2VOKK_AREA[44], RunError);
    EXPECT_THROW(ZARN2VOKK_ACT[43], RunError);
    EXPECT_THROW(ZARN2VOKK_ACT[49], RunError);
    EXPECT_THROW(ZARN2VOKK_TRIG[-1], RunError);
    EXPECT_THROW(ZARN2VOKK_TRIG[9], RunError);
    EXPECT_THROW(ZARN2VOKK_TRIG[INT32_MIN], RunError);
}

TEST(Tables, WallKindsToPanelTypes)
{
    // WALL STEP BACK FORE WATER ACID1 ACID2 LIFTUP LIFTDOWN LIFTLEFT LIFTRIGHT
    const int32_t WANT[11] = {1, 64, 2, 4, 8, 16, 32, 128, 256, 4096, 8192};
    for (int32_t T = 0; T <= 10; ++T)
        EXPECT_EQ(ZARN2VOKK_WALL[T], WANT[T]) << "wall kind " << T;
}

TEST(Tables, ItemKindsToItemTypes)
{
    const int WANT[40] = {
        1,  2,  4,  5,  6,  7,  10, 35, 3,  27,  // 11..20
        19, 20, 21, 22, 33, 34, 23, 24, 25, 26,  // 21..30
        12, 13, 14, 11, 15, 16, 17, 18,          // 31..38
        0,  0,  0,  0,  0,  0,  0,  0,  0,  0,   // 39..48: area points and triggers
        36, 8,                                   // 49, 50
    };
    for (int32_t T = 11; T <= 50; ++T)
        EXPECT_EQ(int(ZARN2VOKK_ITEM[T]), WANT[T - 11]) << "item kind " << T;
}

TEST(Tables, EveryItemKindHasAnItemType)
{
    for (int32_t T = 11; T <= 50; ++T) {
        if (T <= 38 || T >= 49) {
            EXPECT_NE(int(ZARN2VOKK_ITEM[T]), 0) << "item kind " << T;
        }
    }
}

TEST(Tables, AreaPointsTriggerKindsAndSubtypes)
{
    const int AREA[5] = {3, 7, 8, 4, 5};  // DMPOINT REDTEAM BLUETEAM REDFLAG BLUEFLAG
    for (int32_t T = 39; T <= 43; ++T)
        EXPECT_EQ(int(ZARN2VOKK_AREA[T]), AREA[T - 39]) << "area kind " << T;

    // COLLIDE: player collide; PRESS: player press; SHOT: shot;
    // START: monster collide + no monster, two bits; NOACT: nothing at all.
    const int ACT[5] = {1, 4, 16, 34, 0};
    for (int32_t T = 44; T <= 48; ++T)
        EXPECT_EQ(int(ZARN2VOKK_ACT[T]), ACT[T - 44]) << "trigger kind " << T;

    // CLOSEDOOR becomes the close trap (7), not the close door (4); RANDOM and
    // EXTENDER both become a press.
    const int TRIG[9] = {7, 3, 5, 9, 9, 17, 25, 2, 1};
    for (int32_t S = 0; S <= 8; ++S)
        EXPECT_EQ(int(ZARN2VOKK_TRIG[S]), TRIG[S]) << "subtype " << S;
}

struct PixelCase {
    float UNITS;
    int32_t PIXELS;
};

TEST(UnitsToPixels, RoundsHalfToEven)
{
    const PixelCase CASES[] = {
        {2.0f, 32},
        {3.0f, 48},
        {0.0f, 0},
        {-0.0f, 0},
        {0.53125f, 8},    // 8.5
        {0.59375f, 10},   // 9.5
        {0.03125f, 0},    // 0.5
        {0.09375f, 2},    // 1.5
        {0.15625f, 2},    // 2.5
        {-0.03125f, 0},   // -0.5
        {-0.09375f, -2},  // -1.5
        {-0.15625f, -2},  // -2.5
        {0.5625f, 9},     // 9.0
        {0.55f, 9},       // 8.8000001...
        {1.5f, 24},
        {30.0f, 480},
        {-2.0f, -32},
        // 2^27 - 8 units (a float) are 2^31 - 128 pixels, which still fit.
        {134217720.0f, 2147483520},
    };
    for (const PixelCase &C : CASES)
        EXPECT_EQ(unitsToPixels(C.UNITS), C.PIXELS) << C.UNITS << " units";
}

TEST(UnitsToPixels, SaturatesOutsideTheInt32Range)
{
    // 2^27 units are exactly 2^31 pixels, one past INT32_MAX.
    EXPECT_EQ(unitsToPixels(134217728.0f), INT32_MAX);
    EXPECT_EQ(unitsToPixels(-134217728.0f), INT32_MIN);  // exactly INT32_MIN, no saturation
    EXPECT_EQ(unitsToPixels(-134217744.0f), INT32_MIN);
    EXPECT_EQ(unitsToPixels(1e30f), INT32_MAX);
    EXPECT_EQ(unitsToPixels(-1e30f), INT32_MIN);
    EXPECT_EQ(unitsToPixels(std::numeric_limits<float>::max()), INT32_MAX);
    EXPECT_EQ(unitsToPixels(std::numeric_limits<float>::infinity()), INT32_MAX);
    EXPECT_EQ(unitsToPixels(-std::numeric_limits<float>::infinity()), INT32_MIN);
}

}  // namespace
