// An index of rectangles that answers "which of them does this rectangle
// collide with" exactly as ISCOLLIDE would, without testing every one: door
// marking, door triggers and damage zones look rectangles up through it, so
// that a level with many of them does not take quadratic time.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace zarn2vokk {

class RectIndex {
public:
    // What one lookup cost: the grid cells and tree nodes it looked at, and
    // the entries it tested one by one (entries of a tree node that lies
    // wholly inside the query are taken without a test and not counted).
    struct Visits {
        size_t nodes = 0;
        size_t entries = 0;
    };

    // Room for N rectangles, so that adding them does not reallocate.
    void reserve(size_t N);
    // Adds rectangle number ID; call seal() once after the last one.
    void add(uint32_t ID, int32_t X, int32_t Y, int32_t W, int32_t H);
    void seal();
    size_t size() const { return count_; }

    // Numbers, in ascending order, of the rectangles B for which
    // ISCOLLIDE(X, Y, W, H, B) holds.
    void query(int32_t X, int32_t Y, int32_t W, int32_t H, std::vector<uint32_t> &out,
               Visits *V = nullptr) const;
    // How many of them there are; whether there is one.
    size_t count(int32_t X, int32_t Y, int32_t W, int32_t H, Visits *V = nullptr) const;
    bool any(int32_t X, int32_t Y, int32_t W, int32_t H, Visits *V = nullptr) const;

private:
    // The tests ask whether seal() put rectangles into the grid.
    friend struct TestAccess;
    struct Entry {
        int32_t X, XX, Y, YY;  // first and last column and row, as ISCOLLIDE forms them
        uint32_t id;           // the caller's number for the rectangle
    };
    // A tree of boxes over the entries taken as points (X, XX, Y, YY), so
    // that a column of walls, a row of them or rectangles whose sums wrap are
    // all looked up alike. Each node bounds the coordinates of its entries.
    struct Node {
        int32_t lo[4], hi[4];  // least and greatest X, XX, Y, YY of its entries
        uint32_t begin, end;   // its entries, entries[begin..end)
        uint32_t right;        // its second child (the first follows it); 0 for a leaf
    };
    struct Tree {
        std::vector<Entry> entries;  // in tree order once built
        std::vector<Node> nodes;     // the root first; empty when there are no entries
        void build();
        void build(uint32_t begin, uint32_t end);
        template <class Take>
        bool walk(int32_t X, int32_t XX, int32_t Y, int32_t YY, Visits *V, Take &&take) const;
    };

    // Most rectangles are small and alike (walls of a few textures, door
    // rectangles of a few walls): those sit in a grid of square cells, each
    // cell listing the rectangles that share a pixel with it, and a small
    // query tests only the rectangles of the cells it covers. The rest (odd
    // rectangles whose last column or row lies before their first, or very
    // large ones) sit in a tree, and so do the gridded ones for an odd or
    // very large query, built when the first such query comes.
    std::vector<Entry> gridEntries;
    std::vector<uint32_t> cellStart;  // cell C lists cellItems[cellStart[C]..cellStart[C + 1])
    std::vector<uint32_t> cellItems;  // positions in gridEntries
    int shift = 0;                    // cells are 2^shift pixels square
    int64_t originX = 0, originY = 0, columns = 0, rows = 0;
    Tree rest;
    mutable Tree gridTree;
    mutable bool haveGridTree = false;
    size_t count_ = 0;

    bool cellRange(const Entry &E, int64_t &col0, int64_t &col1, int64_t &row0,
                   int64_t &row1) const;
    int64_t cellCount(const Entry &E) const;
    bool placeGrid(std::vector<Entry> &all);
    template <class Take>
    void walk(int32_t X, int32_t Y, int32_t W, int32_t H, Visits *V, Take &&take) const;
};

}  // namespace zarn2vokk
