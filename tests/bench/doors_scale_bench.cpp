// Door marking at scale: markDoors (walls looked up through the rectangle
// index) against the plain algorithm that tests every wall for every door
// trigger, on the same level in the same run.
#include <benchmark/benchmark.h>

#include "analysis/doors.h"
#include "analysis/warnings.h"
#include "level/level.h"

using namespace zarn2vokk;

namespace {

// A square grid of 16x16 walls on entry 0, and one door trigger per 20 walls
// whose 48x48 target rectangle covers a few of them.
Level makeGrid(int32_t WALLS)
{
    Level L;
    L.TEXTURES.assign(1, Texture{});
    L.TEXTURES[0].W = L.TEXTURES[0].H = 16;
    int32_t SIDE = 1;
    while (SIDE * SIDE < WALLS)
        ++SIDE;
    for (int32_t I = 0; I < WALLS; ++I) {
        Tile W;
        W.T = ZARN_WALL;
        W.X = (I % SIDE) * 16;
        W.Y = (I / SIDE) * 16;
        L.TILES.push_back(W);
    }
    for (int32_t I = 0; I < WALLS / 20; ++I) {
        Tile R;
        R.T = ZARN_PRESS;
        R.S = I % 2 ? ZARN_OPENDOOR : 105;
        const int32_t X0 = ((I * 7) % SIDE) * 16 + 8, Y0 = ((I * 13) % SIDE) * 16 + 8;
        L.setFields(R) = {0.0f, 0.0f, X0, Y0, X0 + 48, Y0 + 48};
        L.TILES.push_back(R);
    }
    return L;
}

void plainMark(Level &L)
{
    for (const Tile &T : L.TILES) {
        if (!isTriggerKind(T.T) || !isDoorType(T.S))
            continue;
        for (Tile &J : L.TILES)
            if (J.T == ZARN_WALL && ISCOLLIDE(L.targetOf(T), L.wallRect(J))) {
                J.DOOR = true;
                J.SWITCH = J.SWITCH || isTimedDoor(T.S);
            }
    }
    benchmark::ClobberMemory();
}

void BM_MarkDoorsIndexed(benchmark::State &STATE)
{
    Level L = makeGrid(int32_t(STATE.range(0)));
    SilentReport R;
    for (auto _ : STATE) {
        markDoors(L, R);
        benchmark::ClobberMemory();
    }
    STATE.counters["tiles"] = double(L.TILES.size());
}

void BM_MarkDoorsEveryWall(benchmark::State &STATE)
{
    Level L = makeGrid(int32_t(STATE.range(0)));
    for (auto _ : STATE)
        plainMark(L);
    STATE.counters["tiles"] = double(L.TILES.size());
}

BENCHMARK(BM_MarkDoorsIndexed)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MarkDoorsEveryWall)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
