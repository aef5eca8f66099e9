#include "level/rectindex.h"

#include <algorithm>

#include "level/level.h"

void ADDTOINDEX(RECTINDEX &R, uint32_t I, int32_t X, int32_t Y, int32_t W, int32_t H)
{
    const RECTINDEX::ENTRY E = {X, SUB32(ADD32(X, W), 1), Y, SUB32(ADD32(Y, H), 1), I};
    if (E.XX >= E.X) {
        R.SORTED.push_back(E);
        R.MAXSPAN = std::max(R.MAXSPAN, int64_t(E.XX) - int64_t(E.X));
    } else {
        R.ODD.push_back(E);
    }
}

void SEALINDEX(RECTINDEX &R)
{
    std::sort(R.SORTED.begin(), R.SORTED.end(),
              [](const RECTINDEX::ENTRY &A, const RECTINDEX::ENTRY &B) { return A.X < B.X; });
}

void QUERYINDEX(const RECTINDEX &R, int32_t X, int32_t Y, int32_t W, int32_t H,
                std::vector<uint32_t> &OUT)
{
    OUT.clear();
    const int32_t XX = SUB32(ADD32(X, W), 1), YY = SUB32(ADD32(Y, H), 1);
    auto HIT = [&](const RECTINDEX::ENTRY &E) {
        return XX >= E.X && X <= E.XX && YY >= E.Y && Y <= E.YY;
    };
    // A sorted entry can only collide when its first column lies in
    // [X - MAXSPAN, XX]: its last column is at most MAXSPAN further right.
    const int64_t LO = int64_t(X) - R.MAXSPAN;
    if (int64_t(XX) >= LO) {
        auto IT = std::lower_bound(
            R.SORTED.begin(), R.SORTED.end(), LO,
            [](const RECTINDEX::ENTRY &E, int64_t V) { return int64_t(E.X) < V; });
        for (; IT != R.SORTED.end() && IT->X <= XX; ++IT)
            if (HIT(*IT))
                OUT.push_back(IT->I);
    }
    for (const RECTINDEX::ENTRY &E : R.ODD)
        if (HIT(E))
            OUT.push_back(E.I);
    std::sort(OUT.begin(), OUT.end());
}
