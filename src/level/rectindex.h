// An index of rectangles that answers "which of them does this rectangle
// collide with" exactly as ISCOLLIDE would, without testing every one: door
// marking, door triggers and damage zones look rectangles up through it, so
// that a level with many of them does not take quadratic time.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

class RectIndex {
public:
    // What one lookup cost: the nodes whose bounds it tested and the entries
    // it tested one by one (entries of a node that lies wholly inside the
    // query are taken without a test and not counted).
    struct Visits {
        size_t nodes = 0;
        size_t entries = 0;
    };

    // Room for N rectangles, so that adding them does not reallocate.
    void reserve(size_t N);
    // Adds rectangle number id; call seal() once after the last one.
    void add(uint32_t id, int32_t X, int32_t Y, int32_t W, int32_t H);
    void seal();
    size_t size() const { return entries.size(); }

    // Numbers, in ascending order, of the rectangles B for which
    // ISCOLLIDE(X, Y, W, H, B) holds.
    void query(int32_t X, int32_t Y, int32_t W, int32_t H, std::vector<uint32_t> &out,
               Visits *V = nullptr) const;
    // How many of them there are; whether there is one.
    size_t count(int32_t X, int32_t Y, int32_t W, int32_t H, Visits *V = nullptr) const;
    bool any(int32_t X, int32_t Y, int32_t W, int32_t H, Visits *V = nullptr) const;

private:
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
    std::vector<Entry> entries;  // in tree order once sealed
    std::vector<Node> nodes;     // the root first; empty until sealed

    void build(uint32_t begin, uint32_t end);
    template <class Take>
    void walk(int32_t X, int32_t Y, int32_t W, int32_t H, Visits *V, Take &&take) const;
};
