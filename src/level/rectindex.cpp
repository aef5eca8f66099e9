#include "level/rectindex.h"

#include <algorithm>

#include "level/fail.h"
#include "level/level.h"

namespace {

constexpr uint32_t LEAFSIZE = 8;

int32_t COORD(const RECTINDEX::ENTRY &E, int D)
{
    return D == 0 ? E.X : D == 1 ? E.XX : D == 2 ? E.Y : E.YY;
}

// Builds the node for ENTRIES[BEGIN..END) and its subtree; splits at the
// median of the coordinate that spreads widest, so the tree stays balanced.
void BUILD(RECTINDEX &R, uint32_t BEGIN, uint32_t END)
{
    const size_t N = R.NODES.size();
    R.NODES.push_back({});
    RECTINDEX::NODE B = {};
    B.BEGIN = BEGIN;
    B.END = END;
    for (int D = 0; D < 4; ++D) {
        B.LO[D] = B.HI[D] = COORD(R.ENTRIES[BEGIN], D);
        for (uint32_t K = BEGIN + 1; K < END; ++K) {
            B.LO[D] = std::min(B.LO[D], COORD(R.ENTRIES[K], D));
            B.HI[D] = std::max(B.HI[D], COORD(R.ENTRIES[K], D));
        }
    }
    if (END - BEGIN > LEAFSIZE) {
        int WIDEST = 0;
        for (int D = 1; D < 4; ++D)
            if (int64_t(B.HI[D]) - B.LO[D] > int64_t(B.HI[WIDEST]) - B.LO[WIDEST])
                WIDEST = D;
        const uint32_t MID = BEGIN + (END - BEGIN) / 2;
        std::nth_element(R.ENTRIES.begin() + BEGIN, R.ENTRIES.begin() + MID,
                         R.ENTRIES.begin() + END,
                         [WIDEST](const RECTINDEX::ENTRY &P, const RECTINDEX::ENTRY &Q) {
                             return COORD(P, WIDEST) < COORD(Q, WIDEST);
                         });
        BUILD(R, BEGIN, MID);
        B.RIGHT = uint32_t(R.NODES.size());
        BUILD(R, MID, END);
    }
    R.NODES[N] = B;
}

} // namespace

void ADDTOINDEX(RECTINDEX &R, uint32_t I, int32_t X, int32_t Y, int32_t W, int32_t H)
{
    R.ENTRIES.push_back({X, SUB32(ADD32(X, W), 1), Y, SUB32(ADD32(Y, H), 1), I});
}

void SEALINDEX(RECTINDEX &R)
{
    Z2V_CHECK(R.ENTRIES.size() < UINT32_MAX, "too many rectangles to index");
    R.NODES.clear();
    if (!R.ENTRIES.empty())
        BUILD(R, 0, uint32_t(R.ENTRIES.size()));
}

void QUERYINDEX(const RECTINDEX &R, int32_t X, int32_t Y, int32_t W, int32_t H,
                std::vector<uint32_t> &OUT)
{
    OUT.clear();
    if (R.NODES.empty())
        return;
    // ISCOLLIDE as four comparisons with the entry's coordinates; no entry
    // of a node can pass when its bounds fail one of them.
    const int32_t XX = SUB32(ADD32(X, W), 1), YY = SUB32(ADD32(Y, H), 1);
    uint32_t STACK[64];
    int TOP = 0;
    STACK[TOP++] = 0;
    while (TOP > 0) {
        const RECTINDEX::NODE &B = R.NODES[STACK[--TOP]];
        if (B.LO[0] > XX || B.HI[1] < X || B.LO[2] > YY || B.HI[3] < Y)
            continue;
        const bool ALL = B.HI[0] <= XX && B.LO[1] >= X && B.HI[2] <= YY && B.LO[3] >= Y;
        if (ALL || B.RIGHT == 0) {
            for (uint32_t K = B.BEGIN; K < B.END; ++K) {
                const RECTINDEX::ENTRY &E = R.ENTRIES[K];
                if (ALL || (E.X <= XX && E.XX >= X && E.Y <= YY && E.YY >= Y))
                    OUT.push_back(E.I);
            }
            continue;
        }
        STACK[TOP++] = B.RIGHT;
        STACK[TOP++] = uint32_t(&B - R.NODES.data()) + 1;
    }
    std::sort(OUT.begin(), OUT.end());
}
