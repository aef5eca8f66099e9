#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <random>

#include "level/level.h"
#include "level/rectindex.h"

namespace {

struct R4 {
    int32_t X, Y, W, H;
};

std::vector<uint32_t> BRUTE(const std::vector<R4> &RS, const R4 &Q)
{
    std::vector<uint32_t> OUT;
    for (uint32_t I = 0; I < RS.size(); ++I)
        if (ISCOLLIDE(Q.X, Q.Y, Q.W, Q.H, RS[I].X, RS[I].Y, RS[I].W, RS[I].H))
            OUT.push_back(I);
    return OUT;
}

// The index must agree with ISCOLLIDE on every pair, wrapped sums included.
TEST(RectIndex, AgreesWithIsCollide)
{
    std::mt19937 G(12345);
    const int32_t EXTREMES[] = {INT32_MIN, INT32_MIN + 1, -17, -1, 0, 1, 15, 16,
                                INT32_MAX - 1, INT32_MAX};
    auto PICK = [&](bool WIDE) -> int32_t {
        switch (G() % 4) {
        case 0:
            return EXTREMES[G() % 10];
        case 1:
            return WIDE ? int32_t(G()) : int32_t(G() % 200) - 100;
        default:
            return int32_t(G() % 64) - 8;
        }
    };
    for (int ROUND = 0; ROUND < 50; ++ROUND) {
        std::vector<R4> RS;
        RECTINDEX IX;
        for (uint32_t I = 0; I < 200; ++I) {
            const R4 R = {PICK(true), PICK(true), PICK(false), PICK(false)};
            RS.push_back(R);
            ADDTOINDEX(IX, I, R.X, R.Y, R.W, R.H);
        }
        SEALINDEX(IX);
        std::vector<uint32_t> GOT;
        for (int QN = 0; QN < 200; ++QN) {
            const R4 Q = {PICK(true), PICK(true), PICK(true), PICK(true)};
            QUERYINDEX(IX, Q.X, Q.Y, Q.W, Q.H, GOT);
            ASSERT_EQ(GOT, BRUTE(RS, Q)) << "query " << Q.X << "," << Q.Y << "," << Q.W << ","
                                         << Q.H;
        }
    }
}

// Layouts that a single sorted axis cannot narrow down: a column of walls
// (all in one X range), rectangles whose width is negative (X1 below X0, so
// their last column lies left of their first), and a column of those. Query
// I takes in rectangle I alone; testing every rectangle for every query would
// take minutes, the index well under a second (a few seconds in the
// sanitizer build); the bound leaves room for a loaded machine.
TEST(RectIndex, ColumnsAndNegativeWidthsStaySubQuadratic)
{
    constexpr uint32_t N = 200000;
    struct LAYOUT {
        const char *NAME;
        R4 (*RECT)(uint32_t);
        R4 (*QUERY)(uint32_t);
    };
    const LAYOUT LAYOUTS[] = {
        {"column", [](uint32_t I) { return R4{0, int32_t(16 * I), 16, 16}; },
         [](uint32_t I) { return R4{4, int32_t(16 * I) + 4, 8, 8}; }},
        {"negative widths", [](uint32_t I) { return R4{int32_t(32 * I) + 10, 1000, -5, 16}; },
         [](uint32_t I) { return R4{int32_t(32 * I), 1000, 16, 16}; }},
        {"column of negative widths", [](uint32_t I) { return R4{10, int32_t(16 * I), -5, 16}; },
         [](uint32_t I) { return R4{0, int32_t(16 * I) + 4, 16, 8}; }},
    };
    for (const LAYOUT &L : LAYOUTS) {
        SCOPED_TRACE(L.NAME);
        std::vector<R4> ALL;
        for (uint32_t I = 0; I < N; ++I)
            ALL.push_back(L.RECT(I));
        const auto START = std::chrono::steady_clock::now();
        RECTINDEX IX;
        for (uint32_t I = 0; I < N; ++I)
            ADDTOINDEX(IX, I, ALL[I].X, ALL[I].Y, ALL[I].W, ALL[I].H);
        SEALINDEX(IX);
        std::vector<uint32_t> GOT;
        for (uint32_t I = 0; I < N; ++I) {
            const R4 Q = L.QUERY(I);
            QUERYINDEX(IX, Q.X, Q.Y, Q.W, Q.H, GOT);
            ASSERT_EQ(GOT, std::vector<uint32_t>{I}) << "query " << I;
        }
        const double SECONDS =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - START).count();
        EXPECT_LT(SECONDS, 60.0);
        // The layout is what it claims: each query matches rectangle I alone.
        for (uint32_t I = 0; I < N; I += 49999)
            ASSERT_EQ(BRUTE(ALL, L.QUERY(I)), std::vector<uint32_t>{I}) << "query " << I;
    }
}

TEST(RectIndex, TouchingEdgesAndOrder)
{
    RECTINDEX IX;
    ADDTOINDEX(IX, 7, 32, 0, 16, 16);   // starts where the query ends
    ADDTOINDEX(IX, 3, 31, 0, 16, 16);   // shares one column
    ADDTOINDEX(IX, 5, 0, 0, 0, 0);      // empty, at the origin
    SEALINDEX(IX);
    std::vector<uint32_t> GOT;
    QUERYINDEX(IX, 0, 0, 32, 16, GOT);
    EXPECT_EQ(GOT, (std::vector<uint32_t>{3}));
    QUERYINDEX(IX, -8, -8, 16, 16, GOT);
    EXPECT_EQ(GOT, (std::vector<uint32_t>{5}));
}

} // namespace
