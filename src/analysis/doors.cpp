#include "analysis/doors.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <vector>
#include <string>

#include "level/fail.h"
#include "level/level.h"
#include "level/rectindex.h"

bool ISDOORTYPE(int32_t S)
{
    return S == ZARN_CLOSEDOOR || S == ZARN_OPENDOOR || ISTIMEDDOOR(S) || ISDELAYEDEXTENDER(S);
}

namespace {

std::string where(size_t I)
{
    std::string W = "tile " + std::to_string(I);
    if (I < TILELINE.size())
        W += " (line " + std::to_string(TILELINE[I]) + ")";
    return W;
}

// A rectangle as ISCOLLIDE compares it: first and last column and row, the
// sums wrapped at 32 bits. It is plain when its width and height are at
// least 1 and the sums do not wrap: then it covers exactly the pixels from
// (X, Y) to (XX, YY), and two plain rectangles collide exactly when they
// share a pixel.
struct Span {
    int32_t X, XX, Y, YY;
};

Span spanOf(int32_t X, int32_t Y, int32_t W, int32_t H)
{
    return {X, SUB32(ADD32(X, W), 1), Y, SUB32(ADD32(Y, H), 1)};
}

bool isPlain(int32_t X, int32_t Y, int32_t W, int32_t H)
{
    return W >= 1 && H >= 1 && int64_t(X) + W - 1 <= INT32_MAX && int64_t(Y) + H - 1 <= INT32_MAX;
}

// ISCOLLIDE(A, B) on spans.
bool collide(const Span &A, const Span &B)
{
    return A.XX >= B.X && A.X <= B.XX && A.YY >= B.Y && A.Y <= B.YY;
}

// The door-type target rectangles, for the question every plain wall asks:
// does any of them overlap me, and does a timed door's? The plain ones that
// span few cells sit in a grid of square cells, each cell listing the
// rectangles that share a pixel with it, so a wall tests only those of the
// cells it covers. The rest (odd or very large rectangles), and walls that
// are odd or very large themselves, go through rectangle indexes.
class DoorTargets {
public:
    void reserve(size_t N)
    {
        all.reserve(N);
        rects.reserve(N);
    }
    void add(int32_t X, int32_t Y, int32_t W, int32_t H, bool Timed)
    {
        all.push_back({spanOf(X, Y, W, H), Timed, isPlain(X, Y, W, H)});
        rects.push_back({X, Y, W, H});
    }

    void seal()
    {
        // The grid covers the plain rectangles' bounding box.
        bool any = false;
        int64_t loX = 0, hiX = 0, loY = 0, hiY = 0;
        for (const Target &T : all) {
            if (!T.plain)
                continue;
            loX = any ? std::min(loX, int64_t(T.span.X)) : T.span.X;
            hiX = any ? std::max(hiX, int64_t(T.span.XX)) : T.span.XX;
            loY = any ? std::min(loY, int64_t(T.span.Y)) : T.span.Y;
            hiY = any ? std::max(hiY, int64_t(T.span.YY)) : T.span.YY;
            any = true;
        }
        // Cells of 64 pixels, or larger until there are no more than a few
        // per rectangle.
        const int64_t maxCells = 4 * int64_t(all.size()) + 4096;
        shift = 6;
        while (any && ((hiX - loX) >> shift) + 1 > maxCells / (((hiY - loY) >> shift) + 1))
            ++shift;
        originX = loX;
        originY = loY;
        columns = any ? ((hiX - loX) >> shift) + 1 : 0;
        rows = any ? ((hiY - loY) >> shift) + 1 : 0;
        // Each gridded rectangle in every cell it covers; the rest in the indexes.
        std::vector<uint32_t> counts(size_t(columns * rows) + 1, 0);
        for (Target &T : all) {
            T.gridded = T.plain && cellCount(T.span) <= MaxCellsPerRect;
            if (T.gridded)
                forCells(T.span, [&](size_t C) { ++counts[C + 1]; });
        }
        for (size_t C = 1; C < counts.size(); ++C)
            counts[C] += counts[C - 1];
        cellStart = counts;
        cellEntries.resize(counts.back());
        for (uint32_t K = 0; K < all.size(); ++K)
            if (all[K].gridded)
                forCells(all[K].span, [&](size_t C) { cellEntries[counts[C]++] = K; });
        for (uint32_t K = 0; K < all.size(); ++K)
            if (!all[K].gridded) {
                const Rect &R = rects[K];
                restDoor.add(K, R.X, R.Y, R.W, R.H);
                if (all[K].timed)
                    restTimed.add(K, R.X, R.Y, R.W, R.H);
            }
        restDoor.seal();
        restTimed.seal();
    }

    size_t size() const { return all.size(); }

    // Whether a door-type target rectangle overlaps the wall (X, Y, W, H),
    // and whether a timed door's does.
    void marks(int32_t X, int32_t Y, int32_t W, int32_t H, bool &Door, bool &Timed)
    {
        Door = Timed = false;
        const Span S = spanOf(X, Y, W, H);
        if (!isPlain(X, Y, W, H) || cellCount(S) > MaxCellsPerRect) {
            // Looked up among all rectangles, the gridded ones included.
            if (!haveAll) {
                for (uint32_t K = 0; K < all.size(); ++K) {
                    const Rect &R = rects[K];
                    allDoor.add(K, R.X, R.Y, R.W, R.H);
                    if (all[K].timed)
                        allTimed.add(K, R.X, R.Y, R.W, R.H);
                }
                allDoor.seal();
                allTimed.seal();
                haveAll = true;
            }
            Door = allDoor.any(X, Y, W, H);
            Timed = Door && allTimed.any(X, Y, W, H);
            return;
        }
        forCells(S, [&](size_t C) {
            for (uint32_t E = cellStart[C]; E < cellStart[C + 1] && !(Door && Timed); ++E) {
                const Target &T = all[cellEntries[E]];
                if (collide(T.span, S)) {
                    Door = true;
                    Timed = Timed || T.timed;
                }
            }
        });
        if (restDoor.size() > 0) {
            Door = Door || restDoor.any(X, Y, W, H);
            Timed = Timed || (Door && restTimed.any(X, Y, W, H));
        }
    }

private:
    static constexpr int64_t MaxCellsPerRect = 64;
    struct Target {
        Span span;
        bool timed;
        bool plain;
        bool gridded = false;
    };
    struct Rect {
        int32_t X, Y, W, H;
    };
    std::vector<Target> all;
    std::vector<Rect> rects;
    int shift = 6;
    int64_t originX = 0, originY = 0, columns = 0, rows = 0;
    std::vector<uint32_t> cellStart;    // entries of cell C: cellEntries[cellStart[C]..cellStart[C + 1])
    std::vector<uint32_t> cellEntries;  // numbers in all
    RectIndex restDoor, restTimed;      // the rectangles outside the grid
    RectIndex allDoor, allTimed;        // all of them, for odd walls; built on demand
    bool haveAll = false;

    // The cells a plain span covers, clipped to the grid (cells outside it
    // hold nothing).
    bool cellRange(const Span &S, int64_t &C0, int64_t &C1, int64_t &R0, int64_t &R1) const
    {
        if (columns == 0)
            return false;
        C0 = std::max<int64_t>(0, (int64_t(S.X) - originX) >> shift);
        C1 = std::min<int64_t>(columns - 1, (int64_t(S.XX) - originX) >> shift);
        R0 = std::max<int64_t>(0, (int64_t(S.Y) - originY) >> shift);
        R1 = std::min<int64_t>(rows - 1, (int64_t(S.YY) - originY) >> shift);
        return C0 <= C1 && R0 <= R1 && int64_t(S.XX) >= originX && int64_t(S.YY) >= originY;
    }
    int64_t cellCount(const Span &S) const
    {
        int64_t C0, C1, R0, R1;
        if (!cellRange(S, C0, C1, R0, R1))
            return 0;
        return (C1 - C0 + 1) * (R1 - R0 + 1);
    }
    template <class Visit> void forCells(const Span &S, Visit &&V) const
    {
        int64_t C0, C1, R0, R1;
        if (!cellRange(S, C0, C1, R0, R1))
            return;
        for (int64_t R = R0; R <= R1; ++R)
            for (int64_t C = C0; C <= C1; ++C)
                V(size_t(R * columns + C));
    }
};

} // namespace

void MARKDOORS()
{
    // The pass starts from a freshly read level: the flags are its own.
    HAVEPANELS = HAVEITEMS = HAVEAREAS = HAVETRIGGERS = false;
    // Door-type triggers are few and walls many, so the triggers' target
    // rectangles are gathered and each plain wall looks itself up among
    // them: ISCOLLIDE is symmetric, and a wall only needs to know whether
    // any door-type (any timed-door) target rectangle overlaps it.
    Z2V_CHECK(TILES.size() < UINT32_MAX, "too many tiles to index");
    DoorTargets targets;
    size_t doorCount = 0;
    for (const Tile &T : TILES)
        doorCount += ISTRIGGERKIND(T.T) && ISDOORTYPE(T.S) ? 1 : 0;
    targets.reserve(doorCount);
    for (size_t I = 0; I < TILES.size(); ++I) {
        Tile &T = TILES[I];
        if (T.T >= ZARN_WALL && T.T <= ZARN_ACID2 &&
            (T.S < 0 || size_t(T.S) >= TEXTURES.size()))
            std::printf("warning: %s: texture index %d names no texture of the level, drawn "
                        "with the built-in 16x16 texture\n",
                        where(I).c_str(), int(T.S));
        else if (T.T < 0 || T.T > ZARN_SUIT)
            std::printf("warning: %s: unknown kind %d, left out of the map\n", where(I).c_str(),
                        int(T.T));
        T.ID = -1;
        if (ISWALLKIND(T.T)) {
            HAVEPANELS = true;
        } else if (ISITEMKIND(T.T)) {
            HAVEITEMS = true;
        } else if (ISAREAKIND(T.T)) {
            HAVEAREAS = true;
        } else if (ISTRIGGERKIND(T.T)) {
            HAVETRIGGERS = true;
            if (!ISDOORTYPE(T.S))
                continue;
            const TriggerFields &G = T.fields();
            targets.add(G.X0, G.Y0, SUB32(G.X1, G.X0), SUB32(G.Y1, G.Y0), ISTIMEDDOOR(T.S));
        }
    }
    targets.seal();

    int32_t counter = 0;
    for (Tile &T : TILES) {
        if (T.T == ZARN_WALL && targets.size() > 0) {
            const Texture &TX = WALLTEXTURE(T);
            bool door = false, timed = false;
            targets.marks(T.X, T.Y, TX.W, TX.H, door, timed);
            T.DOOR = T.DOOR || door;
            T.SWITCH = T.SWITCH || timed;
        }
        T.DID = -1;
        if (T.SWITCH)
            T.DID = counter++;
    }
}
