// Where each record of a map comes from: for the golden cases and for
// generated levels, every record the library entry writes has an origin, a
// tile whose lines in the level hold a record of the matching kind, every
// tile's records or the reason it has none are given, and asking for the
// origins changes neither the map nor a console line.
#include <gtest/gtest.h>

#include <cstdint>
#include <dirent.h>
#include <random>
#include <string>
#include <vector>

#include "convert/triggers.h"
#include "core/entry.h"
#include "format/format.h"
#include "image/imagefile.h"
#include "mapread/mapread.h"
#include "support/levels.h"
#include "support/run.h"

using namespace zarn2vokk;

namespace {

const std::string CASES = Z2V_CASES;
const std::string IMAGES = std::string(Z2V_FIXTURES) + "/images/";

// The kinds of the records of a map, in the order they stand in it.
struct Kinds final : mapread::MapVisitor {
    void line(const std::string &) override {}
    void record(const BlockKind &k, int64_t, const uint8_t *, uint64_t,
                const std::string &) override
    {
        kinds.push_back(k.type);
    }
    void problem(const mapread::Problem &) override {}
    bool wantsLines() const override { return false; }
    std::vector<uint8_t> kinds;
};

std::vector<std::string> linesOf(const std::string &text)
{
    std::vector<std::string> lines;
    std::string line;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' || text[i] == '\r') {
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            lines.push_back(line);
            line.clear();
        } else {
            line += text[i];
        }
    }
    if (!line.empty())
        lines.push_back(line);
    return lines;
}

uint8_t blockOf(RecordOrigin::Kind k)
{
    switch (k) {
    case RecordOrigin::Kind::panel: return BLOCK_PANELS;
    case RecordOrigin::Kind::item: return BLOCK_ITEMS;
    case RecordOrigin::Kind::area: return BLOCK_AREAS;
    case RecordOrigin::Kind::trigger: return BLOCK_TRIGGERS;
    }
    return 0;
}

// Converts TEXT with and without origins and checks them; adds the number of
// records checked to RECORDS.
void checkOrigins(const std::string &name, const std::string &text, const TextureSizer &sizer,
                  size_t &records)
{
    SCOPED_TRACE(name);
    std::vector<std::string> plainLines, lines;
    std::string plainMap, map;
    ConvertOptions options;
    const ConvertResult plain =
        convertLevelBytes(text, sizer, options, plainMap,
                          {[&](std::string_view l) { plainLines.emplace_back(l); }, {}});
    options.origins = true;
    const ConvertResult r = convertLevelBytes(
        text, sizer, options, map, {[&](std::string_view l) { lines.emplace_back(l); }, {}});
    EXPECT_EQ(plain.ok, r.ok);
    EXPECT_TRUE(map == plainMap);
    EXPECT_EQ(lines, plainLines);
    if (!r.ok)
        return;

    Kinds kinds;
    mapread::MemoryMapSource source(reinterpret_cast<const uint8_t *>(map.data()), map.size());
    mapread::readMap(source, kinds);
    std::vector<uint8_t> recordKinds;
    for (const uint8_t k : kinds.kinds)
        if (k == BLOCK_PANELS || k == BLOCK_ITEMS || k == BLOCK_AREAS || k == BLOCK_TRIGGERS)
            recordKinds.push_back(k);
    const MapOrigins &o = r.origins;
    EXPECT_EQ(o.records.size(), recordKinds.size());
    const std::vector<std::string> level = linesOf(text);
    const Level L = readLevelText(text);
    EXPECT_EQ(o.tiles.size(), L.TILES.size());
    uint32_t counts[4] = {0, 0, 0, 0};
    for (size_t i = 0; i < o.records.size() && i < recordKinds.size(); ++i) {
        const RecordOrigin &p = o.records[i];
        SCOPED_TRACE("record " + std::to_string(i));
        EXPECT_EQ(blockOf(p.kind), recordKinds[i]);
        EXPECT_EQ(p.index, counts[size_t(p.kind)]++);
        ASSERT_LT(p.tile, o.tiles.size());
        const TileOrigin &t = o.tiles[p.tile];
        // The lines of the tile hold a record of the matching kind.
        ASSERT_GE(t.firstLine, 1);
        ASSERT_LE(t.lastLine, int64_t(level.size()));
        const int32_t kind = std::stoi(level[size_t(t.firstLine - 1)]);
        const int32_t subtype = std::stoi(level[size_t(t.firstLine)]);
        EXPECT_EQ(t.lastLine - t.firstLine + 1, recordLineCount(kind, subtype));
        switch (p.kind) {
        case RecordOrigin::Kind::panel:
            EXPECT_TRUE(isWallKind(kind) && !p.auxiliary) << kind;
            break;
        case RecordOrigin::Kind::item: EXPECT_TRUE(isItemKind(kind) && !p.auxiliary) << kind; break;
        case RecordOrigin::Kind::area: EXPECT_TRUE(isAreaKind(kind) && !p.auxiliary) << kind; break;
        case RecordOrigin::Kind::trigger:
            // A switch wall's cell is machinery of the wall.
            EXPECT_TRUE(isTriggerKind(kind) || (isWallKind(kind) && p.auxiliary)) << kind;
            break;
        }
    }
    // Each record once among its tile's, and a reason for every tile without one.
    std::vector<int> seen(o.records.size(), 0);
    for (size_t i = 0; i < o.tiles.size(); ++i) {
        const TileOrigin &t = o.tiles[i];
        EXPECT_EQ(t.records == 0, t.leftOut != TileOrigin::LeftOut::no) << "tile " << i;
        size_t own = 0, machinery = 0;
        for (uint32_t k = t.firstRecord; k < t.firstRecord + t.records; ++k) {
            ++seen[o.byTile[k]];
            EXPECT_EQ(o.records[o.byTile[k]].tile, i);
            (o.records[o.byTile[k]].auxiliary ? machinery : own) += 1;
        }
        const Tile &T = L.TILES[i];
        // A switch wall's cell is three triggers; a timed door is one
        // record of its own and its timer; nothing else has machinery.
        if (isWallKind(T.T))
            EXPECT_TRUE(own == 1 && (machinery == 0 || machinery == 3)) << "tile " << i;
        else if (isTriggerKind(T.T) && isTimedDoor(T.S))
            EXPECT_TRUE(own == 1 && machinery >= 4) << "tile " << i;
        else
            EXPECT_EQ(machinery, 0u) << "tile " << i;
        if (t.leftOut == TileOrigin::LeftOut::unknownKind) {
            EXPECT_TRUE(T.T < 0 || T.T > ZARN_SUIT);
        } else if (t.leftOut == TileOrigin::LeftOut::unknownTrigger) {
            EXPECT_TRUE(isTriggerKind(T.T) && !isKnownTrigger(T.S));
        } else if (t.leftOut == TileOrigin::LeftOut::doorWithoutWalls) {
            EXPECT_TRUE(isTriggerKind(T.T) && (T.S == ZARN_CLOSEDOOR || T.S == ZARN_OPENDOOR));
        }
    }
    EXPECT_EQ(seen, std::vector<int>(o.records.size(), 1));
    records += o.records.size();
}

// A level of every kind of tile, walls on a grid so that triggers' targets
// take them in, switch walls and timed doors among them.
std::string generatedLevel(uint32_t seed)
{
    std::mt19937 rng(seed);
    auto pick = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    const int subtypes[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 101, 150, 501, 650, -1};
    std::string s = "gen\ndesc\n512\n512\n*NO_MUSIC\n*NO_BACKGROUND\n3\nimg/wall32x16.png\n"
                    "img/wall16x32.png\n";
    const int tiles = pick(0, 60);
    for (int i = 0; i < tiles; ++i) {
        const int family = pick(0, 9);
        const int kind = family < 4   ? pick(0, 10)
                         : family < 5 ? pick(11, 38)
                         : family < 6 ? pick(39, 43)
                         : family < 9 ? pick(44, 48)
                                      : (pick(0, 1) != 0 ? -1 : 77);
        const int subtype = isTriggerKind(kind) ? subtypes[pick(0, 14)] : pick(0, 2);
        s += std::to_string(kind) + "\n" + std::to_string(subtype) + "\n" +
             std::to_string(pick(0, 31) * 16) + "\n" + std::to_string(pick(0, 31) * 16) + "\n";
        if (!isTriggerKind(kind))
            continue;
        s += std::to_string(pick(1, 4)) + "\n" + std::to_string(pick(1, 4)) + "\n";
        if (subtype == ZARN_EXIT)
            continue;
        const int x0 = pick(0, 31) * 16, y0 = pick(0, 31) * 16;
        s += std::to_string(x0) + "\n" + std::to_string(y0) + "\n";
        if (subtype == ZARN_TELEPORT)
            continue;
        s +=
            std::to_string(x0 + pick(-16, 160)) + "\n" + std::to_string(y0 + pick(-16, 160)) + "\n";
    }
    return s;
}

TEST(Origins, EveryRecordOfTheGoldenCasesHasItsTile)
{
    TextureFiles files;
    const TextureSizer real = files.sizer();
    const TextureSizer sizer = [&real](const std::string &path) {
        return real(path.rfind("img/", 0) == 0 ? IMAGES + path.substr(4) : path);
    };
    size_t records = 0, cases = 0;
    DIR *d = ::opendir(CASES.c_str());
    ASSERT_NE(d, nullptr);
    while (const dirent *e = ::readdir(d)) {
        bool ok = false;
        const std::string text = readFile(CASES + "/" + e->d_name + "/level.qmt", &ok);
        if (!ok)
            continue;
        ++cases;
        checkOrigins(e->d_name, text, sizer, records);
    }
    ::closedir(d);
    EXPECT_GT(cases, 0u);
    EXPECT_GT(records, 0u);
}

TEST(Origins, EveryRecordOfGeneratedLevelsHasItsTile)
{
    const TextureSizer sizer =
        sizesOf({{"img/wall32x16.png", {32, 16}}, {"img/wall16x32.png", {16, 32}}});
    size_t auxiliary = 0, leftOut = 0, records = 0;
    for (uint32_t seed = 1; seed <= 2000; ++seed) {
        const std::string text = generatedLevel(seed);
        checkOrigins("seed " + std::to_string(seed), text, sizer, records);
        ConvertOptions options;
        options.origins = true;
        std::string map;
        const ConvertResult r =
            convertLevelBytes(text, sizer, options, map, {[](std::string_view) {}, {}});
        for (const RecordOrigin &p : r.origins.records)
            auxiliary += p.auxiliary ? 1 : 0;
        for (const TileOrigin &t : r.origins.tiles)
            leftOut += t.leftOut != TileOrigin::LeftOut::no ? 1 : 0;
        if (HasFailure())
            break;
    }
    // The levels reach the machinery and the tiles left out too.
    EXPECT_GT(records, 0u);
    EXPECT_GT(auxiliary, 0u);
    EXPECT_GT(leftOut, 0u);
}

}  // namespace
