// The SVG's records are made in pieces on several threads: whatever their
// number, the file's bytes are those made on one.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "mapread/source.h"
#include "support/levels.h"
#include "vokkrender/model.h"
#include "vokkrender/scene.h"
#include "vokkrender/svg.h"

using namespace zarn2vokk;

namespace {

// A level of TILES tiles on a grid: walls of every panel kind, items and
// areas, and triggers of every kind (doors, timed doors in the strip,
// presses with their areas, teleports): each layer over many pieces.
std::string gridLevel(long tiles)
{
    // The smallest square grid that holds the tiles: 12000 tiles give a side of 110 (109 * 109 is
    // only 11881), so a map 3520 units each way.
    long side = 1;
    while (side * side < tiles)
        ++side;
    std::string s = "Grid\n\n" + std::to_string(side * 32) + "\n" + std::to_string(side * 32) +
                    "\n*NO_MUSIC\n*NO_BACKGROUND\n3\nimg\\a.png\nimg\\b.png\n";
    const auto line = [&s](long v) { s += std::to_string(v) + "\n"; };
    // A fixed seed and arithmetic that wraps at 32 bits give the same level on each run. The shift
    // drops the low bits, which repeat after short periods, and leaves a value that is never
    // negative.
    uint32_t state = 7;
    const auto next = [&state] {
        state = state * 1103515245u + 12345u;
        return long(state >> 8);
    };
    static const long subs[] = {0, 1, 2, 150, 3, 4, 5, 6, 7, 8, 501};
    for (long i = 0; i < tiles; ++i) {
        const long x = (i % side) * 32, y = (i / side) * 32;
        // Of every ten tiles seven are panels, two are items or areas and one is a trigger, so
        // 12000 tiles make 8400, 2400 and 1200 records.
        if (i % 10 < 7) {
            line(next() % 3 == 0 ? next() % 7 : 0);
            line(1 + next() % 2);
            line(x);
            line(y);
        } else if (i % 10 < 9) {
            line(i % 10 == 7 ? 11 + next() % 28 : 39 + next() % 5);
            line(0);
            line(x + 8);
            line(y + 8);
        } else {
            const long sub = subs[next() % 11];
            line(44 + next() % 5);
            line(sub);
            line(x);
            line(y);
            // Nothing separates one record from the next, so a trigger must end after exactly the
            // lines its sub kind takes: 8 stops here, 7 after one point, the others after two.
            s += "2\n1.5\n";
            if (sub == 8)
                continue;
            // The first corner lies 17 to 32 units before the tile, so it is negative in the top
            // row; the second, 32 to 78 units past the tile's origin, keeps the tile inside the
            // area.
            const long tx = x - 32 + next() % 16, ty = y - 32 + next() % 16;
            line(tx);
            line(ty);
            if (sub == 7)
                continue;
            line(tx + 64 + next() % 32);
            line(ty + 48 + next() % 32);
        }
    }
    return s;
}

std::string svgOf(const Scene &scene, const std::string &map, int threads)
{
    // The stream sets text and size only when flushed or closed, so they are read after fclose,
    // and the buffer is then freed here.
    char *text = nullptr;
    size_t size = 0;
    std::FILE *f = ::open_memstream(&text, &size);
    mapread::MemoryMapSource source(reinterpret_cast<const uint8_t *>(map.data()), map.size());
    const bool ok = f != nullptr && writeSvg(f, scene, source, threads);
    // ok is tested last so that the stream is closed even when writing failed.
    EXPECT_TRUE(f != nullptr && std::fclose(f) == 0 && ok);
    std::string svg(text ? text : "", size);
    std::free(text);
    return svg;
}

TEST(VokkrenderSvg, TheSameBytesOnAnyNumberOfThreads)
{
    std::string map;
    const ConvertResult r = convertLevelBytes(gridLevel(12000), sizesOf({{"img/a.png", {32, 32}}}),
                                              {}, map, {[](std::string_view) {}, {}});
    ASSERT_TRUE(r.ok) << failureText(r.failure);
    mapread::MemoryMapSource source(reinterpret_cast<const uint8_t *>(map.data()), map.size());
    const MapModel model = readModel(source);
    ASSERT_GT(model.panels.size(), 8000u);  // many pieces of each layer
    ASSERT_GT(model.triggers.size(), 1200u);
    for (const bool hidePanels : {false, true}) {
        Options o;
        o.textures = std::string(Z2V_FIXTURES) + "/images";
        if (hidePanels)
            o.hidden = unsigned(Hide::panels);
        const Scene scene = makeScene(model, o);
        const std::string one = svgOf(scene, map, 1);
        // Every kind of record, and the layers' last records.
        for (const std::string &id : std::vector<std::string>{
                 "<g id=\"header\"", "id=\"x-record0\"", "<g id=\"t0\"", "<g id=\"s",
                 "class=\"link", "<g id=\"i0\"", "<g id=\"a0\"",
                 "<g id=\"t" + std::to_string(model.triggers.size() - 1) + "\"",
                 "<g id=\"a" + std::to_string(model.areas.size() - 1) + "\""})
            EXPECT_NE(one.find(id), std::string::npos) << id;
        // The last panel's record must be missing exactly when panels are hidden.
        EXPECT_EQ(one.find("id=\"p" + std::to_string(model.panels.size() - 1) + "\"") ==
                      std::string::npos,
                  hidePanels);
        // Compared inside EXPECT_TRUE, since EXPECT_EQ would print both whole pictures on a
        // failure.
        for (const int threads : {2, 4, 7})
            EXPECT_TRUE(svgOf(scene, map, threads) == one)
                << threads << " threads" << (hidePanels ? ", panels hidden" : "");
    }
}

}  // namespace
