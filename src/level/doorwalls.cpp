#include "level/doorwalls.h"

#include <algorithm>

#include "common/failure.h"

DoorWalls::DoorWalls(const Level &L)
{
    Z2V_CHECK(L.TILES.size() < UINT32_MAX, "too many tiles to index");
    size_t doorCount = 0, switchCount = 0;
    for (const Tile &T : L.TILES) {
        doorCount += T.DOOR ? 1 : 0;
        switchCount += T.SWITCH ? 1 : 0;
    }
    doors.reserve(doorCount);
    switches.reserve(switchCount);
    for (size_t I = 0; I < L.TILES.size(); ++I) {
        const Tile &T = L.TILES[I];
        if (!T.DOOR)
            continue;
        const Rect R = L.wallRect(T);
        doors.add(uint32_t(I), R.X, R.Y, R.W, R.H);
        if (T.SWITCH)
            switches.add(uint32_t(I), R.X, R.Y, R.W, R.H);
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
    // Only tiles with trigger fields can have a target rectangle other than
    // (0, 0, 0, 0).
    std::vector<uint32_t> withFields;
    for (size_t I = 0; I < L.TILES.size(); ++I) {
        if (L.TILES[I].trig != 0) {
            const TriggerFields &G = L.fields(L.TILES[I]);
            if (G.X0 != 0 || G.Y0 != 0 || G.X1 != 0 || G.Y1 != 0) {
                withFields.push_back(uint32_t(I));
                continue;
            }
        }
        ++zeros;
        if (firstZeros.size() < keptZeros)
            firstZeros.push_back(uint32_t(I));
    }
    targets.reserve(withFields.size());
    for (const uint32_t I : withFields) {
        const Rect R = L.targetOf(L.TILES[I]);
        targets.add(I, R.X, R.Y, R.W, R.H);
    }
    targets.seal();
}

size_t TargetIndex::count(const Rect &R) const
{
    size_t n = targets.count(R.X, R.Y, R.W, R.H);
    if (ISCOLLIDE(R, Rect{0, 0, 0, 0}))
        n += zeros;
    return n;
}

void TargetIndex::query(const Rect &R, std::vector<uint32_t> &out) const
{
    targets.query(R.X, R.Y, R.W, R.H, out);
    if (ISCOLLIDE(R, Rect{0, 0, 0, 0})) {
        out.insert(out.end(), firstZeros.begin(), firstZeros.end());
        std::sort(out.begin(), out.end());
    }
}
