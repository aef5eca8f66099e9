// Door marking on a level of a few hundred tiles, against one plain pass over
// the same tiles measured in the same run, so the ratio travels between machines.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <vector>

#include "analysis/doors.h"
#include "analysis/warnings.h"
#include "level/level.h"

using namespace zarn2vokk;

namespace {

// SCALE x SCALE blocks, each of 20 x 15 walls, 40 items and 80 triggers
// (64 of them door-type, each over a 2 x 2 group of walls).
Level makeLevel(int32_t SCALE)
{
    Level L;
    // Entry 0 and three textures as they measure when their images are
    // missing: no image is decoded here.
    L.TEXTURES.assign(4, Texture{"", 16, 16, 0, 0});
    L.TEXTURES[0].FLAGS = 2;
    for (int32_t I = 1; I < 4; ++I)
        L.TEXTURES[size_t(I)].ID = I - 1;
    const int32_t DOORTYPES[] = {ZARN_CLOSEDOOR, ZARN_OPENDOOR, ZARN_DOOR, 150, 600};
    for (int32_t BY = 0; BY < SCALE; ++BY)
        for (int32_t BX = 0; BX < SCALE; ++BX) {
            const int32_t OX = BX * 20 * 16, OY = BY * 15 * 16;
            for (int32_t Y = 0; Y < 15; ++Y)
                for (int32_t X = 0; X < 20; ++X) {
                    Tile W;
                    W.T = ZARN_WALL;
                    W.S = (X + Y) % 4;
                    W.X = OX + X * 16;
                    W.Y = OY + Y * 16;
                    L.TILES.push_back(W);
                }
            for (int32_t I = 0; I < 40; ++I) {
                Tile M;
                M.T = ZARN_MEDKIT_SMALL + I % 28;
                M.X = OX + I * 8;
                M.Y = OY + 8;
                L.TILES.push_back(M);
            }
            for (int32_t I = 0; I < 80; ++I) {
                Tile R;
                R.T = ZARN_COLLIDE + I % 5;
                R.S = I % 5 == 4 ? ZARN_EXTENDER : DOORTYPES[(I / 5) % 5];
                const int32_t X0 = OX + (I % 10) * 32, Y0 = OY + (I / 10) * 32;
                L.setFields(R) = {1.0f, 1.0f, X0, Y0, X0 + 32, Y0 + 32};
                L.TILES.push_back(R);
            }
        }
    return L;
}

// The cheapest walk over the tiles: what numbering the switch walls costs.
void plainLoop(Level &L)
{
    int32_t COUNTER = 0;
    for (Tile &T : L.TILES) {
        T.ID = -1;
        T.DID = T.SWITCH ? COUNTER++ : -1;
    }
    benchmark::DoNotOptimize(COUNTER);
    benchmark::ClobberMemory();
}

void BM_MarkDoors(benchmark::State &STATE)
{
    Level L = makeLevel(int32_t(STATE.range(0)));
    SilentReport R;
    using CLOCK = std::chrono::steady_clock;
    constexpr int LOOPS = 32;  // the plain loop is too short to time one at a time
    double LOOPTIME = 0, MARKTIME = 0;
    for (auto _ : STATE) {
        const auto T0 = CLOCK::now();
        for (int I = 0; I < LOOPS; ++I)
            plainLoop(L);
        const auto T1 = CLOCK::now();
        markDoors(L, R);
        benchmark::ClobberMemory();
        const auto T2 = CLOCK::now();
        const double MARK = std::chrono::duration<double>(T2 - T1).count();
        LOOPTIME += std::chrono::duration<double>(T1 - T0).count() / LOOPS;
        MARKTIME += MARK;
        STATE.SetIterationTime(MARK);
    }
    const double N = double(STATE.iterations());
    STATE.counters["tiles"] = double(L.TILES.size());
    STATE.counters["loop_ns"] = LOOPTIME / N * 1e9;
    STATE.counters["ratio"] = MARKTIME / LOOPTIME;
}
BENCHMARK(BM_MarkDoors)->Arg(1)->Arg(2)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
