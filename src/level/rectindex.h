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
    // A tree of boxes over the entries taken as points (X, XX, Y, YY), so
    // that a column of walls, a row of them or rectangles whose sums wrap are
    // all looked up alike. Each node bounds the coordinates of its entries.
    struct NODE {
        int32_t LO[4], HI[4];  // least and greatest X, XX, Y, YY of its entries
        uint32_t BEGIN, END;   // its entries, ENTRIES[BEGIN..END)
        uint32_t RIGHT;        // its second child (the first follows it); 0 for a leaf
    };
    std::vector<ENTRY> ENTRIES;  // in tree order once sealed
    std::vector<NODE> NODES;     // the root first; empty until sealed
};

// Adds rectangle number I; call SEALINDEX once after the last one.
void ADDTOINDEX(RECTINDEX &R, uint32_t I, int32_t X, int32_t Y, int32_t W, int32_t H);
void SEALINDEX(RECTINDEX &R);

// Numbers, in ascending order, of the rectangles B for which
// ISCOLLIDE(X, Y, W, H, B) holds.
void QUERYINDEX(const RECTINDEX &R, int32_t X, int32_t Y, int32_t W, int32_t H,
                std::vector<uint32_t> &OUT);
