// Door marking at scale: MARKDOORS (walls looked up through the rectangle
// index) against the plain algorithm that tests every wall for every door
// trigger, on the same level in the same run.
#include <benchmark/benchmark.h>

#include "analysis/doors.h"
#include "level/level.h"

namespace {

// A square grid of 16x16 walls on entry 0, and one door trigger per 20 walls
// whose 48x48 target rectangle covers a few of them.
void MAKEGRID(int32_t WALLS)
{
    TILES.clear();
    TRIGGERFIELDS.clear();
    TEXTURES.assign(1, Texture{});
    TEXTURES[0].W = TEXTURES[0].H = 16;
    int32_t SIDE = 1;
    while (SIDE * SIDE < WALLS)
        ++SIDE;
    for (int32_t I = 0; I < WALLS; ++I) {
        Tile W;
        W.T = ZARN_WALL;
        W.X = (I % SIDE) * 16;
        W.Y = (I / SIDE) * 16;
        TILES.push_back(W);
    }
    for (int32_t I = 0; I < WALLS / 20; ++I) {
        Tile R;
        R.T = ZARN_PRESS;
        R.S = I % 2 ? ZARN_OPENDOOR : 105;
        const int32_t X0 = ((I * 7) % SIDE) * 16 + 8, Y0 = ((I * 13) % SIDE) * 16 + 8;
        R.setFields() = {0.0f, 0.0f, X0, Y0, X0 + 48, Y0 + 48};
        TILES.push_back(R);
    }
}

void PLAINMARK()
{
    for (const Tile &T : TILES) {
        if (!ISTRIGGERKIND(T.T) || !ISDOORTYPE(T.S))
            continue;
        for (Tile &J : TILES)
            if (J.T == ZARN_WALL && ISCOLLIDE(T.X0(), T.Y0(), SUB32(T.X1(), T.X0()), SUB32(T.Y1(), T.Y0()), J.X, J.Y,
                                              WALLTEXTURE(J).W, WALLTEXTURE(J).H)) {
                J.DOOR = true;
                J.SWITCH = J.SWITCH || ISTIMEDDOOR(T.S);
            }
    }
    benchmark::ClobberMemory();
}

void BM_MarkDoorsIndexed(benchmark::State &STATE)
{
    MAKEGRID(int32_t(STATE.range(0)));
    for (auto _ : STATE) {
        MARKDOORS();
        benchmark::ClobberMemory();
    }
    STATE.counters["tiles"] = double(TILES.size());
}

void BM_MarkDoorsEveryWall(benchmark::State &STATE)
{
    MAKEGRID(int32_t(STATE.range(0)));
    for (auto _ : STATE)
        PLAINMARK();
    STATE.counters["tiles"] = double(TILES.size());
}

BENCHMARK(BM_MarkDoorsIndexed)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MarkDoorsEveryWall)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace
