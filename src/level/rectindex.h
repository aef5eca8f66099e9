// An index of rectangles that answers "which of them does this rectangle
// collide with" exactly as ISCOLLIDE would, without testing every one: door
// triggers and damage zones look up walls and trigger targets through it, so
// that a level with many of both does not take quadratic time.
#pragma once
#include <cstdint>
#include <vector>

struct RECTINDEX {
    struct ENTRY {
        int32_t X, XX, Y, YY;  // first and last column and row, as ISCOLLIDE forms them
        uint32_t I;            // the caller's number for the rectangle
    };
    std::vector<ENTRY> SORTED;  // last column at or right of the first, by first column
    std::vector<ENTRY> ODD;     // last column left of the first (wrapped or not positive)
    int64_t MAXSPAN = 0;        // widest XX - X among SORTED
};

// Adds rectangle number I; call SEALINDEX once after the last one.
void ADDTOINDEX(RECTINDEX &R, uint32_t I, int32_t X, int32_t Y, int32_t W, int32_t H);
void SEALINDEX(RECTINDEX &R);

// Numbers, in ascending order, of the rectangles B for which
// ISCOLLIDE(X, Y, W, H, B) holds.
void QUERYINDEX(const RECTINDEX &R, int32_t X, int32_t Y, int32_t W, int32_t H,
                std::vector<uint32_t> &OUT);
