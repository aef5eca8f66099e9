/*
 * Compares a rectangle overlap test and three 32-bit arithmetic helpers with answers worked out by
 * hand. The table supplies pairs of rectangles, and one loop passes them to ISCOLLIDE, printing
 * the row's reason on a mismatch. The rows near the integer limits rely on the same wrapping that
 * the second test checks directly.
 */
#include <gtest/gtest.h>

#include <climits>

#include "level/level.h"

using namespace zarn2vokk;

namespace {

// A and B hold X, Y, width and height, in the order ISCOLLIDE takes them.
struct CollideCase {
    int32_t A[4], B[4];
    bool HIT;
    const char *WHY;
};

const CollideCase COLLIDE[] = {
    {{0, 0, 16, 16}, {16, 0, 16, 16}, false, "touching along an edge"},
    {{0, 0, 16, 16}, {15, 0, 16, 16}, true, "sharing one column"},
    {{0, 0, 16, 16}, {0, 16, 16, 16}, false, "touching along the bottom edge"},
    {{0, 0, 16, 16}, {4, 4, 2, 2}, true, "one inside the other"},
    {{4, 4, 2, 2}, {0, 0, 16, 16}, true, "one inside the other, swapped"},
    {{5, 0, 0, 1}, {0, 0, 10, 1}, true, "zero width enters unchanged"},
    {{0, 0, 0, 1}, {0, 0, 10, 1}, false, "zero width at the other's left edge"},
    {{-8, -8, 16, 16}, {0, 0, 0, 0}, true, "the empty rectangle at the origin"},
    {{10, 0, -5, 1}, {5, 0, 3, 1}, false, "negative width is not normalised"},
    // The corner sums wrap as 32-bit integers instead of overflowing.
    {{INT32_MAX, 0, 2, 1}, {0, 0, 1, 1}, false, "X0 + W0 - 1 wraps to INT32_MIN"},
    {{INT32_MIN, 0, INT32_MAX, 1}, {-1, 0, 1, 1}, false, "wraps to -2 just before -1"},
    {{INT32_MIN, INT32_MIN, -1, -1},
     {INT32_MAX - 1, INT32_MAX - 1, 1, 1},
     true,
     "wraps to the top"},
};

TEST(Level, IsCollideTable)
{
    for (const CollideCase &C : COLLIDE) {
        EXPECT_EQ(ISCOLLIDE(C.A[0], C.A[1], C.A[2], C.A[3], C.B[0], C.B[1], C.B[2], C.B[3]), C.HIT)
            << C.WHY;
    }
}

TEST(Level, WrappingArithmetic)
{
    EXPECT_EQ(add32(INT32_MAX, 1), INT32_MIN);
    EXPECT_EQ(sub32(INT32_MIN, 1), INT32_MAX);
    // 32 * 0x04000000 is 2^31, one more than INT32_MAX, so it wraps to INT32_MIN.
    EXPECT_EQ(mul32(32, 0x04000000), INT32_MIN);
    EXPECT_EQ(mul32(-1, INT32_MIN), INT32_MIN);
}

}  // namespace
