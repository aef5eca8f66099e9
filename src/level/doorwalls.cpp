/*
 * Builds lookups over a level's tiles and answers rectangle overlap queries from them. Each
 * constructor walks the tiles, adds the relevant rectangles under their tile numbers and seals the
 * index; queries only read it. Later changes to the level are not followed, so the DOOR and SWITCH
 * marks and the trigger fields must be final beforehand.
 */
#include "level/doorwalls.h"

#include <algorithm>

#include "common/failure.h"

namespace zarn2vokk {

DoorWalls::DoorWalls(const Level &L, bool withSwitches)
{
    Z2V_CHECK(L.TILES.size() < UINT32_MAX, "too many tiles to index");
    // Door walls are few among the tiles: found in one walk, then indexed.
    std::vector<uint32_t> found;
    size_t switchCount = 0;
    for (size_t I = 0; I < L.TILES.size(); ++I)
        if (L.TILES[I].DOOR) {
            found.push_back(uint32_t(I));
            switchCount += L.TILES[I].SWITCH ? 1 : 0;
        }
    doors.reserve(found.size());
    if (withSwitches)
        switches.reserve(switchCount);
    for (const uint32_t I : found) {
        const Tile &T = L.TILES[I];
        const Rect R = L.wallRect(T);
        doors.add(I, R.X, R.Y, R.W, R.H);
        if (T.SWITCH && withSwitches)
            switches.add(I, R.X, R.Y, R.W, R.H);
    }
    doors.seal();
    switches.seal();
}

void DoorWalls::query(const Rect &R, std::vector<uint32_t> &out) const
{
    doors.query(R.X, R.Y, R.W, R.H, out);
}

size_t DoorWalls::count(const Rect &R) const { return doors.count(R.X, R.Y, R.W, R.H); }

bool DoorWalls::any(const Rect &R) const { return doors.any(R.X, R.Y, R.W, R.H); }

bool DoorWalls::anySwitch(const Rect &R) const { return switches.any(R.X, R.Y, R.W, R.H); }

TargetIndex::TargetIndex(const Level &L)
{
    Z2V_CHECK(L.TILES.size() < UINT32_MAX, "too many tiles to index");
    auto zeroTarget = [&L](const Tile &T) {
        const TriggerFields &G = L.fields(T);
        return G.X0 == 0 && G.Y0 == 0 && G.X1 == 0 && G.Y1 == 0;
    };
    // Only tiles with trigger fields can have a target rectangle other than
    // (0, 0, 0, 0), and they are few.
    std::vector<uint32_t> withFields;
    for (size_t I = 0; I < L.TILES.size(); ++I)
        if (L.TILES[I].trig != 0)
            withFields.push_back(uint32_t(I));
    // Tiles without trigger fields read as all zeros, so they count without being looked at; the
    // loop below adds those whose stored fields are zero too.
    zeros = L.TILES.size() - withFields.size();
    targets.reserve(withFields.size());
    for (const uint32_t I : withFields) {
        const Tile &T = L.TILES[I];
        if (zeroTarget(T)) {
            ++zeros;
        } else {
            const Rect R = L.targetOf(T);
            targets.add(I, R.X, R.Y, R.W, R.H);
        }
    }
    targets.seal();
    // Walks the tiles again from the start, since withFields lacks those without fields, and stops
    // once keptZeros are found.
    for (size_t I = 0; I < L.TILES.size() && firstZeros.size() < keptZeros; ++I)
        if (zeroTarget(L.TILES[I]))
            firstZeros.push_back(uint32_t(I));
}

size_t TargetIndex::count(const Rect &R) const
{
    size_t n = targets.count(R.X, R.Y, R.W, R.H);
    // The empty rectangle ends at -1, so it matches an R reaching across the origin: (-8, -8, 16,
    // 16) does, (0, 0, 16, 16) does not.
    if (ISCOLLIDE(R, Rect{0, 0, 0, 0}))
        n += zeros;
    return n;
}

void TargetIndex::query(const Rect &R, std::vector<uint32_t> &out) const
{
    targets.query(R.X, R.Y, R.W, R.H, out);
    if (ISCOLLIDE(R, Rect{0, 0, 0, 0})) {
        out.insert(out.end(), firstZeros.begin(), firstZeros.end());
        // The zero tiles were appended after the index's hits; sorting puts the whole of out in
        // tile order.
        std::sort(out.begin(), out.end());
    }
}

}  // namespace zarn2vokk
