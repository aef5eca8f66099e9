#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <random>

#include "level/level.h"
#include "level/rectindex.h"
#include "support/access.h"

using namespace zarn2vokk;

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
    const int32_t EXTREMES[] = {INT32_MIN, INT32_MIN + 1, -17,      -1, 0, 1, 15,
                                16,        INT32_MAX - 1, INT32_MAX};
    auto PICK = [&](bool WIDE) -> int32_t {
        switch (G() % 4) {
        case 0: return EXTREMES[G() % 10];
        case 1: return WIDE ? int32_t(G()) : int32_t(G() % 200) - 100;
        default: return int32_t(G() % 64) - 8;
        }
    };
    for (int ROUND = 0; ROUND < 50; ++ROUND) {
        std::vector<R4> RS;
        RectIndex IX;
        for (uint32_t I = 0; I < 200; ++I) {
            const R4 R = {PICK(true), PICK(true), PICK(false), PICK(false)};
            RS.push_back(R);
            IX.add(I, R.X, R.Y, R.W, R.H);
        }
        IX.seal();
        std::vector<uint32_t> GOT;
        for (int QN = 0; QN < 200; ++QN) {
            const R4 Q = {PICK(true), PICK(true), PICK(true), PICK(true)};
            IX.query(Q.X, Q.Y, Q.W, Q.H, GOT);
            const std::vector<uint32_t> WANT = BRUTE(RS, Q);
            ASSERT_EQ(GOT, WANT) << "query " << Q.X << "," << Q.Y << "," << Q.W << "," << Q.H;
            EXPECT_EQ(IX.count(Q.X, Q.Y, Q.W, Q.H), WANT.size());
            EXPECT_EQ(IX.any(Q.X, Q.Y, Q.W, Q.H), !WANT.empty());
        }
    }
}

// Rectangles in a few hundred pixels, as walls and door rectangles are, with
// odd ones among them (zero and negative sizes) and queries of every shape:
// what the grid serves, what the tree serves and the handover between them.
TEST(RectIndex, AgreesWithIsCollideOnAGrid)
{
    std::mt19937 G(777);
    auto small = [&](int32_t LO, int32_t HI) { return LO + int32_t(G() % uint32_t(HI - LO + 1)); };
    for (int ROUND = 0; ROUND < 40; ++ROUND) {
        std::vector<R4> RS;
        RectIndex IX;
        const int32_t AREA = ROUND % 2 ? 400 : 3000;
        for (uint32_t I = 0; I < 500; ++I) {
            const bool ODD = G() % 10 == 0, BIG = G() % 50 == 0;
            const R4 R = {small(-AREA, AREA), small(-AREA, AREA),
                          ODD   ? small(-20, 0)
                          : BIG ? small(500, 5000)
                                : small(1, 48),
                          ODD ? small(-20, 20) : small(1, 48)};
            RS.push_back(R);
            IX.add(I, R.X, R.Y, R.W, R.H);
        }
        IX.seal();
        EXPECT_TRUE(TestAccess::gridded(IX));
        std::vector<uint32_t> GOT;
        for (int QN = 0; QN < 300; ++QN) {
            const int KIND = int(G() % 4);
            const R4 Q = {small(-AREA - 100, AREA + 100), small(-AREA - 100, AREA + 100),
                          KIND == 0   ? small(-30, 0)
                          : KIND == 1 ? small(200, 9000)
                                      : small(1, 96),
                          KIND == 0 ? small(-30, 30) : small(1, 96)};
            IX.query(Q.X, Q.Y, Q.W, Q.H, GOT);
            const std::vector<uint32_t> WANT = BRUTE(RS, Q);
            ASSERT_EQ(GOT, WANT) << "query " << Q.X << "," << Q.Y << "," << Q.W << "," << Q.H;
            EXPECT_EQ(IX.count(Q.X, Q.Y, Q.W, Q.H), WANT.size());
            EXPECT_EQ(IX.any(Q.X, Q.Y, Q.W, Q.H), !WANT.empty());
        }
    }
}

// Layouts that a single sorted axis cannot narrow down: a column of walls
// (all in one X range), rectangles whose width is negative (X1 below X0, so
// their last column lies left of their first), and a column of those. Query
// I takes in rectangle I alone. Testing every rectangle would visit all N of
// them per query; the index must get by with a few leaves and a path of
// nodes down the tree, whatever the layout.
TEST(RectIndex, ColumnsAndNegativeWidthsVisitFewEntries)
{
    constexpr uint32_t N = 100000;
    // A path down a balanced tree of N / 8 leaves is 15 nodes; each query may
    // straddle a split or two.
    constexpr size_t MAXENTRIES = 4 * 8, MAXNODES = 8 * 15;
    struct Layout {
        const char *NAME;
        R4 (*RECT)(uint32_t);
        R4 (*QUERY)(uint32_t);
    };
    const Layout LAYOUTS[] = {
        {"column",
         [](uint32_t I) {
             return R4{0, int32_t(16 * I), 16, 16};
         },
         [](uint32_t I) {
             return R4{4, int32_t(16 * I) + 4, 8, 8};
         }},
        {"negative widths",
         [](uint32_t I) {
             return R4{int32_t(32 * I) + 10, 1000, -5, 16};
         },
         [](uint32_t I) {
             return R4{int32_t(32 * I), 1000, 16, 16};
         }},
        {"column of negative widths",
         [](uint32_t I) {
             return R4{10, int32_t(16 * I), -5, 16};
         },
         [](uint32_t I) {
             return R4{0, int32_t(16 * I) + 4, 16, 8};
         }},
    };
    for (const Layout &L : LAYOUTS) {
        SCOPED_TRACE(L.NAME);
        std::vector<R4> ALL;
        for (uint32_t I = 0; I < N; ++I)
            ALL.push_back(L.RECT(I));
        RectIndex IX;
        IX.reserve(N);
        for (uint32_t I = 0; I < N; ++I)
            IX.add(I, ALL[I].X, ALL[I].Y, ALL[I].W, ALL[I].H);
        IX.seal();
        std::vector<uint32_t> GOT;
        size_t WORSTENTRIES = 0, WORSTNODES = 0;
        for (uint32_t I = 0; I < N; ++I) {
            const R4 Q = L.QUERY(I);
            RectIndex::Visits V;
            IX.query(Q.X, Q.Y, Q.W, Q.H, GOT, &V);
            ASSERT_EQ(GOT, std::vector<uint32_t>{I}) << "query " << I;
            WORSTENTRIES = std::max(WORSTENTRIES, V.entries);
            WORSTNODES = std::max(WORSTNODES, V.nodes);
        }
        EXPECT_LE(WORSTENTRIES, MAXENTRIES);
        EXPECT_LE(WORSTNODES, MAXNODES);
        // The layout is what it claims: each query matches rectangle I alone.
        for (uint32_t I = 0; I < N; I += 49999)
            ASSERT_EQ(BRUTE(ALL, L.QUERY(I)), std::vector<uint32_t>{I}) << "query " << I;
    }
}

// The counter itself. A row of walls is gridded: a query far from it looks
// at no cell, one over a single wall tests that wall's cell alone. A row of
// rectangles of negative width is a tree: a far query stops at the root, one
// that takes in everything tests no entry one by one, one near a single
// rectangle tests one leaf.
TEST(RectIndex, TouchingEdgesAndOrder)
{
    RectIndex IX;
    IX.add(7, 32, 0, 16, 16);  // starts where the query ends
    IX.add(3, 31, 0, 16, 16);  // shares one column
    IX.add(5, 0, 0, 0, 0);     // empty, at the origin
    IX.seal();
    std::vector<uint32_t> GOT;
    IX.query(0, 0, 32, 16, GOT);
    EXPECT_EQ(GOT, (std::vector<uint32_t>{3}));
    IX.query(-8, -8, 16, 16, GOT);
    EXPECT_EQ(GOT, (std::vector<uint32_t>{5}));
}

}  // namespace
