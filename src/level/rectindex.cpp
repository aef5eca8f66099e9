#include "level/rectindex.h"

#include <algorithm>
#include <climits>

#include "common/failure.h"
#include "level/level.h"

namespace zarn2vokk {

namespace {

constexpr uint32_t leafSize = 8;
// A grid is worth its setup from this many rectangles on.
constexpr size_t minGridded = 64;
// A gridded rectangle spans at most this many cells across and down; a
// query that covers more cells than maxQueryCells goes through the tree.
constexpr int64_t maxEntrySpan = 4;
constexpr int64_t maxQueryCells = 64;
// A cell that lists more rectangles than this means they crowd together
// (or one stands far from the rest): the tree then serves them better.
constexpr uint32_t maxCellLoad = 64;

// The number of nodes Tree::build makes for N entries, so that the node
// array is allocated once.
size_t nodeCount(size_t N)
{
    if (N <= leafSize)
        return 1;
    return 1 + nodeCount(N / 2) + nodeCount(N - N / 2);
}

template <class E> bool isPlain(const E &r) { return r.X <= r.XX && r.Y <= r.YY; }

// ISCOLLIDE on first and last columns and rows.
template <class E> bool collide(const E &A, const E &B)
{
    return A.XX >= B.X && A.X <= B.XX && A.YY >= B.Y && A.Y <= B.YY;
}

int64_t extentOf(int32_t First, int32_t Last) { return int64_t(Last) - First + 1; }

}  // namespace

void RectIndex::reserve(size_t N) { rest.entries.reserve(N); }

void RectIndex::add(uint32_t ID, int32_t X, int32_t Y, int32_t W, int32_t H)
{
    rest.entries.push_back({X, sub32(add32(X, W), 1), Y, sub32(add32(Y, H), 1), ID});
}

void RectIndex::Tree::build()
{
    nodes.clear();
    if (entries.empty())
        return;
    nodes.reserve(nodeCount(entries.size()));
    build(0, uint32_t(entries.size()));
}

// Builds the node for entries[begin..end) and its subtree; splits at the
// median of the coordinate that spreads widest, so the tree stays balanced.
void RectIndex::Tree::build(uint32_t begin, uint32_t end)
{
    const size_t N = nodes.size();
    nodes.push_back({});
    Node B = {};
    B.begin = begin;
    B.end = end;
    const Entry &F = entries[begin];
    int32_t lo[4] = {F.X, F.XX, F.Y, F.YY};
    int32_t hi[4] = {F.X, F.XX, F.Y, F.YY};
    for (uint32_t K = begin + 1; K < end; ++K) {
        const Entry &E = entries[K];
        lo[0] = std::min(lo[0], E.X);
        hi[0] = std::max(hi[0], E.X);
        lo[1] = std::min(lo[1], E.XX);
        hi[1] = std::max(hi[1], E.XX);
        lo[2] = std::min(lo[2], E.Y);
        hi[2] = std::max(hi[2], E.Y);
        lo[3] = std::min(lo[3], E.YY);
        hi[3] = std::max(hi[3], E.YY);
    }
    std::copy(lo, lo + 4, B.lo);
    std::copy(hi, hi + 4, B.hi);
    if (end - begin > leafSize) {
        int widest = 0;
        for (int D = 1; D < 4; ++D)
            if (int64_t(hi[D]) - lo[D] > int64_t(hi[widest]) - lo[widest])
                widest = D;
        const uint32_t mid = begin + (end - begin) / 2;
        const auto first = entries.begin() + begin, nth = entries.begin() + mid,
                   last = entries.begin() + end;
        switch (widest) {
        case 0:
            std::nth_element(first, nth, last,
                             [](const Entry &P, const Entry &Q) { return P.X < Q.X; });
            break;
        case 1:
            std::nth_element(first, nth, last,
                             [](const Entry &P, const Entry &Q) { return P.XX < Q.XX; });
            break;
        case 2:
            std::nth_element(first, nth, last,
                             [](const Entry &P, const Entry &Q) { return P.Y < Q.Y; });
            break;
        default:
            std::nth_element(first, nth, last,
                             [](const Entry &P, const Entry &Q) { return P.YY < Q.YY; });
            break;
        }
        build(begin, mid);
        B.right = uint32_t(nodes.size());
        build(mid, end);
    }
    nodes[N] = B;
}

// Calls take(first, last) for runs of entries that collide with the query
// (X..XX, Y..YY); returns true as soon as take does.
template <class Take> bool RectIndex::Tree::walk(int32_t X, int32_t XX, int32_t Y, int32_t YY,
                                                 Visits *V, Take &&take) const
{
    if (nodes.empty())
        return false;
    // ISCOLLIDE as four comparisons with the entry's coordinates; no entry
    // of a node can pass when its bounds fail one of them.
    uint32_t stack[64];  // the tree is balanced: its depth stays below 33
    int top = 0;
    stack[top++] = 0;
    while (top > 0) {
        const Node &B = nodes[stack[--top]];
        if (V != nullptr)
            ++V->nodes;
        if (B.lo[0] > XX || B.hi[1] < X || B.lo[2] > YY || B.hi[3] < Y)
            continue;
        if (B.hi[0] <= XX && B.lo[1] >= X && B.hi[2] <= YY && B.lo[3] >= Y) {
            if (take(entries.data() + B.begin, entries.data() + B.end))
                return true;
            continue;
        }
        if (B.right == 0) {
            if (V != nullptr)
                V->entries += B.end - B.begin;
            for (uint32_t K = B.begin; K < B.end; ++K) {
                const Entry &E = entries[K];
                if (E.X <= XX && E.XX >= X && E.Y <= YY && E.YY >= Y && take(&E, &E + 1))
                    return true;
            }
            continue;
        }
        stack[top++] = B.right;
        stack[top++] = uint32_t(&B - nodes.data()) + 1;
    }
    return false;
}

// The cells that a plain entry covers, clipped to the grid; false when it
// covers none. Inlined: every lookup of a small query starts here.
[[gnu::always_inline]] inline bool RectIndex::cellRange(const Entry &E, int64_t &col0,
                                                        int64_t &col1, int64_t &row0,
                                                        int64_t &row1) const
{
    if (columns == 0)
        return false;
    col0 = std::max<int64_t>(0, (int64_t(E.X) - originX) >> shift);
    col1 = std::min<int64_t>(columns - 1, (int64_t(E.XX) - originX) >> shift);
    row0 = std::max<int64_t>(0, (int64_t(E.Y) - originY) >> shift);
    row1 = std::min<int64_t>(rows - 1, (int64_t(E.YY) - originY) >> shift);
    return col0 <= col1 && row0 <= row1;
}

int64_t RectIndex::cellCount(const Entry &E) const
{
    int64_t col0 = 0, col1 = -1, row0 = 0, row1 = -1;
    return cellRange(E, col0, col1, row0, row1) ? (col1 - col0 + 1) * (row1 - row0 + 1) : 0;
}

// Moves the small plain entries of ALL into the grid and leaves the others
// in ALL; returns false, and moves nothing, when a grid would not help.
bool RectIndex::placeGrid(std::vector<Entry> &all)
{
    // Cells about as large as the plain rectangles are on average.
    size_t plain = 0;
    int64_t sum = 0;
    for (const Entry &E : all)
        if (isPlain(E)) {
            ++plain;
            sum += std::min<int64_t>(std::max(extentOf(E.X, E.XX), extentOf(E.Y, E.YY)), 1 << 20);
        }
    if (plain < minGridded)
        return false;
    int S = 4;
    while (S < 20 && (int64_t(1) << S) < sum / int64_t(plain))
        ++S;
    // Which rectangles go into the grid is settled here, before the cells
    // grow: the grid must span every one of them.
    const int64_t most = (maxEntrySpan - 1) << S;
    auto fits = [most](const Entry &E) {
        return isPlain(E) && extentOf(E.X, E.XX) <= most && extentOf(E.Y, E.YY) <= most;
    };
    // The grid spans the rectangles that fit; the cells grow until there
    // are no more than a few per rectangle.
    int64_t loX = INT64_MAX, hiX = INT64_MIN, loY = INT64_MAX, hiY = INT64_MIN;
    size_t n = 0;
    for (const Entry &E : all)
        if (fits(E)) {
            ++n;
            loX = std::min<int64_t>(loX, E.X);
            hiX = std::max<int64_t>(hiX, E.XX);
            loY = std::min<int64_t>(loY, E.Y);
            hiY = std::max<int64_t>(hiY, E.YY);
        }
    if (n < minGridded)
        return false;
    const int64_t maxCells = 4 * int64_t(n) + 4096;
    while (S < 33 && (((hiX - loX) >> S) + 1) > maxCells / (((hiY - loY) >> S) + 1))
        ++S;
    shift = S;
    originX = loX;
    originY = loY;
    columns = ((hiX - loX) >> S) + 1;
    rows = ((hiY - loY) >> S) + 1;

    // Count, check the load, then list each rectangle in its cells.
    std::vector<uint32_t> start(size_t(columns * rows) + 1, 0);
    size_t items = 0;
    for (const Entry &E : all)
        if (fits(E)) {
            int64_t col0 = 0, col1 = -1, row0 = 0, row1 = -1;
            cellRange(E, col0, col1, row0, row1);
            for (int64_t row = row0; row <= row1; ++row)
                for (int64_t col = col0; col <= col1; ++col) {
                    if (++start[size_t(row * columns + col) + 1] > maxCellLoad) {
                        columns = rows = 0;
                        return false;
                    }
                    ++items;
                }
        }
    for (size_t c = 1; c < start.size(); ++c)
        start[c] += start[c - 1];
    cellStart = start;
    cellItems.resize(items);
    gridEntries.reserve(n);
    std::vector<Entry> others;
    others.reserve(all.size() - n);
    for (const Entry &E : all) {
        if (!fits(E)) {
            others.push_back(E);
            continue;
        }
        const uint32_t K = uint32_t(gridEntries.size());
        gridEntries.push_back(E);
        int64_t col0 = 0, col1 = -1, row0 = 0, row1 = -1;
        cellRange(E, col0, col1, row0, row1);
        for (int64_t row = row0; row <= row1; ++row)
            for (int64_t col = col0; col <= col1; ++col)
                cellItems[start[size_t(row * columns + col)]++] = K;
    }
    all.swap(others);
    return true;
}

void RectIndex::seal()
{
    std::vector<Entry> all;
    all.swap(rest.entries);
    rest = {};
    gridEntries.clear();
    cellStart.clear();
    cellItems.clear();
    columns = rows = 0;
    gridTree = {};
    haveGridTree = false;
    count_ = all.size();
    Z2V_CHECK(all.size() < UINT32_MAX, "too many rectangles to index");
    placeGrid(all);
    rest.entries.swap(all);
    rest.build();
}

// Calls take(first, last) for runs of entries that collide with the query
// until it returns true; each entry at most once.
template <class Take>
void RectIndex::walk(int32_t X, int32_t Y, int32_t W, int32_t H, Visits *V, Take &&take) const
{
    const Entry Q = {X, sub32(add32(X, W), 1), Y, sub32(add32(Y, H), 1), 0};
    if (!gridEntries.empty()) {
        int64_t col0 = 0, col1 = -1, row0 = 0, row1 = -1;
        const bool plain = isPlain(Q);
        if (plain && !cellRange(Q, col0, col1, row0, row1)) {
            // Outside the grid: nothing of it to take.
        } else if (plain && (col1 - col0 + 1) * (row1 - row0 + 1) <= maxQueryCells) {
            for (int64_t row = row0; row <= row1; ++row)
                for (int64_t col = col0; col <= col1; ++col) {
                    const size_t cell = size_t(row * columns + col);
                    if (V != nullptr) {
                        ++V->nodes;
                        V->entries += cellStart[cell + 1] - cellStart[cell];
                    }
                    for (uint32_t I = cellStart[cell]; I < cellStart[cell + 1]; ++I) {
                        const Entry &E = gridEntries[cellItems[I]];
                        if (!collide(E, Q))
                            continue;
                        // Both are plain, so they share the pixel at the
                        // larger of their first columns and rows: the
                        // entry is taken in that pixel's cell alone.
                        if (((std::max(int64_t(E.X), int64_t(Q.X)) - originX) >> shift) != col ||
                            ((std::max(int64_t(E.Y), int64_t(Q.Y)) - originY) >> shift) != row)
                            continue;
                        if (take(&E, &E + 1))
                            return;
                    }
                }
        } else {
            if (!haveGridTree) {
                gridTree.entries = gridEntries;
                gridTree.build();
                haveGridTree = true;
            }
            if (gridTree.walk(Q.X, Q.XX, Q.Y, Q.YY, V, take))
                return;
        }
    }
    rest.walk(Q.X, Q.XX, Q.Y, Q.YY, V, take);
}

void RectIndex::query(int32_t X, int32_t Y, int32_t W, int32_t H, std::vector<uint32_t> &out,
                      Visits *V) const
{
    out.clear();
    walk(X, Y, W, H, V, [&out](const Entry *first, const Entry *last) {
        for (; first != last; ++first)
            out.push_back(first->id);
        return false;
    });
    std::sort(out.begin(), out.end());
}

size_t RectIndex::count(int32_t X, int32_t Y, int32_t W, int32_t H, Visits *V) const
{
    size_t N = 0;
    walk(X, Y, W, H, V, [&N](const Entry *first, const Entry *last) {
        N += size_t(last - first);
        return false;
    });
    return N;
}

bool RectIndex::any(int32_t X, int32_t Y, int32_t W, int32_t H, Visits *V) const
{
    bool found = false;
    walk(X, Y, W, H, V, [&found](const Entry *first, const Entry *last) {
        found = first != last;
        return found;
    });
    return found;
}

}  // namespace zarn2vokk
