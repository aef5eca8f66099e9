#include "level/rectindex.h"

#include <algorithm>

#include "level/fail.h"
#include "level/level.h"

namespace {

constexpr uint32_t LeafSize = 8;

// The number of nodes build() makes for N entries, so that the node array
// is allocated once.
size_t nodeCount(size_t N)
{
    if (N <= LeafSize)
        return 1;
    return 1 + nodeCount(N / 2) + nodeCount(N - N / 2);
}

} // namespace

void RectIndex::reserve(size_t N) { entries.reserve(N); }

void RectIndex::add(uint32_t id, int32_t X, int32_t Y, int32_t W, int32_t H)
{
    entries.push_back({X, SUB32(ADD32(X, W), 1), Y, SUB32(ADD32(Y, H), 1), id});
}

// Builds the node for entries[begin..end) and its subtree; splits at the
// median of the coordinate that spreads widest, so the tree stays balanced.
void RectIndex::build(uint32_t begin, uint32_t end)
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
    if (end - begin > LeafSize) {
        int widest = 0;
        for (int D = 1; D < 4; ++D)
            if (int64_t(hi[D]) - lo[D] > int64_t(hi[widest]) - lo[widest])
                widest = D;
        const uint32_t mid = begin + (end - begin) / 2;
        const auto first = entries.begin() + begin, nth = entries.begin() + mid,
                   last = entries.begin() + end;
        switch (widest) {
        case 0:
            std::nth_element(first, nth, last, [](const Entry &P, const Entry &Q) { return P.X < Q.X; });
            break;
        case 1:
            std::nth_element(first, nth, last, [](const Entry &P, const Entry &Q) { return P.XX < Q.XX; });
            break;
        case 2:
            std::nth_element(first, nth, last, [](const Entry &P, const Entry &Q) { return P.Y < Q.Y; });
            break;
        default:
            std::nth_element(first, nth, last, [](const Entry &P, const Entry &Q) { return P.YY < Q.YY; });
            break;
        }
        build(begin, mid);
        B.right = uint32_t(nodes.size());
        build(mid, end);
    }
    nodes[N] = B;
}

void RectIndex::seal()
{
    Z2V_CHECK(entries.size() < UINT32_MAX, "too many rectangles to index");
    nodes.clear();
    if (entries.empty())
        return;
    nodes.reserve(nodeCount(entries.size()));
    build(0, uint32_t(entries.size()));
}

// Calls Take(first, last) for runs of entries that collide with the query
// until it returns true.
template <class Take>
void RectIndex::walk(int32_t X, int32_t Y, int32_t W, int32_t H, Visits *V, Take &&take) const
{
    if (nodes.empty())
        return;
    // ISCOLLIDE as four comparisons with the entry's coordinates; no entry
    // of a node can pass when its bounds fail one of them.
    const int32_t XX = SUB32(ADD32(X, W), 1), YY = SUB32(ADD32(Y, H), 1);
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
                return;
            continue;
        }
        if (B.right == 0) {
            if (V != nullptr)
                V->entries += B.end - B.begin;
            for (uint32_t K = B.begin; K < B.end; ++K) {
                const Entry &E = entries[K];
                if (E.X <= XX && E.XX >= X && E.Y <= YY && E.YY >= Y && take(&E, &E + 1))
                    return;
            }
            continue;
        }
        stack[top++] = B.right;
        stack[top++] = uint32_t(&B - nodes.data()) + 1;
    }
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
