// The shared map reading on maps built byte by byte in memory: what the
// block iterator yields for good and damaged framing, record decoding with
// its reference checks, and that a walk depends on nothing but its source.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "common/failure.h"
#include "mapread/mapread.h"

using namespace zarn2vokk;

namespace {

using mapread::Block;
using mapread::BlockIterator;
using mapread::MemoryMapSource;
using mapread::Problem;

// Appends the low 32 bits of v, least significant byte first. Going through uint64_t makes the
// shifts well defined for negative values, so -1 gives four 0xFF bytes.
std::string le32(int64_t v)
{
    std::string s;
    for (int i = 0; i < 4; ++i)
        s += char((uint64_t(v) >> (8 * i)) & 0xFF);
    return s;
}

// No 32-bit size field can hold this value, so it never clashes with a size a test wants to fake,
// such as -1.
constexpr int64_t OWNSIZE = INT64_MIN;  // the size field says how long the content is

// Framing is nine bytes before the content: the type, four zero bytes and the size. Passing a size
// that differs from the content's length is how the tests build damaged files.
std::string block(int type, const std::string &content, int64_t size = OWNSIZE)
{
    return std::string(1, char(type)) + le32(0) +
           le32(size == OWNSIZE ? int64_t(content.size()) : size) + content;
}

// Builds an 18-byte panel record: two 32-bit coordinates, four 16-bit fields, then alpha and flags
// as two zero bytes. The texture id therefore starts at byte 12.
std::string panel(int32_t x, int32_t y, int w, int h, int tex, int typ)
{
    std::string s = le32(x) + le32(y);
    for (int v : {w, h, tex, typ})
        s += std::string{char(v & 0xFF), char((v >> 8) & 0xFF)};
    return s + std::string(2, '\0');
}

// The common part takes 20 bytes: position 0,0, size 16x16, enabled, no texture panel, then the
// type with zero activation and keys. The data follows, so panelId sits at byte 20 and KELT at
// byte 25 of the record.
std::string doorTrigger(int32_t panelId, int kelt = 0)
{
    std::string s = le32(0) + le32(0) + std::string{16, 0, 16, 0, 1} + le32(-1) +
                    std::string{char(TRIGGER_OPENDOOR), 0, 0};
    std::string data = le32(panelId) + std::string{0, char(kelt)};
    // Trigger data has a fixed length whatever the type uses, so the rest is filled with zeros.
    data.resize(TRIGGER_DATA_SIZE, '\0');
    return s + data;
}

const std::string HEADER = block(BLOCK_HEADER, std::string(HEADER_RECORD_SIZE, '\0'));
const std::string END = block(BLOCK_END, "");
const std::string SIG = "MAP\x01";

struct Walked {
    std::vector<Block> blocks;
    std::vector<Problem> problems;  // signature, blocks and the end, in order
};

// Drives the iterator in the order it is used here: the signature first, then next() until it
// returns false, and finish() last. Problems about the end of the file therefore come after those
// of the blocks.
Walked walk(const std::string &map)
{
    MemoryMapSource src(reinterpret_cast<const uint8_t *>(map.data()), map.size());
    BlockIterator it(src);
    Walked w;
    w.problems = it.signatureProblems();
    Block b;
    while (it.next(b)) {
        w.blocks.push_back(b);
        w.problems.insert(w.problems.end(), b.problems.begin(), b.problems.end());
    }
    for (const Problem &p : it.finish())
        w.problems.push_back(p);
    return w;
}

// Turns problems into one text, so a single comparison covers offsets, wording, order and number.
std::string shown(const std::vector<Problem> &ps)
{
    std::string s;
    for (const Problem &p : ps)
        s += std::to_string(p.offset) + ": " + p.what + "\n";
    return s;
}

TEST(MapRead, GoodFramingHasBlocksAndNoProblems)
{
    const std::string panels = block(BLOCK_PANELS, panel(0, 0, 16, 16, 0, PANEL_WALL) +
                                                       panel(16, 0, 16, 16, 0, PANEL_WALL));
    const Walked w = walk(SIG + HEADER + panels + END);
    EXPECT_EQ(shown(w.problems), "");
    ASSERT_EQ(w.blocks.size(), 3u);
    EXPECT_EQ(w.blocks[1].kind->type, BLOCK_PANELS);
    // HEADER already contains its own nine framing bytes, so only the four signature bytes are
    // added.
    EXPECT_EQ(w.blocks[1].offset, 4u + HEADER.size());
    EXPECT_EQ(w.blocks[1].records, 2u);
    EXPECT_EQ(w.blocks[1].contentOffset(), w.blocks[1].offset + 9);
    EXPECT_EQ(w.blocks[2].kind->type, BLOCK_END);
}

TEST(MapRead, DamagedFramingGivesItsProblemsAsData)
{
    const size_t afterHeader = 4 + HEADER.size();
    // Offsets point at the damaged field: afterHeader is where block 1 starts, and its size field
    // is 5 bytes further on. In the cut case 54 is three records of 18 bytes, but 18 + 9 = 27
    // bytes are left, so one whole record counts. In the order case the empty panel block ends at
    // 4 + 9 = 13, where the header begins.
    const struct {
        const char *what;
        std::string map;
        std::string problems;
        size_t blocks;
        uint64_t lastRecords;  // whole records of the last block yielded
    } cases[] = {
        {"short signature", "MA", "0: the file is too short for the signature (2 bytes)\n", 0, 0},
        {"no header, no end", SIG, "4: no header block\n4: no end block\n", 0, 0},
        {"unknown type skipped", SIG + HEADER + block(5, "abc") + END,
         std::to_string(afterHeader) + ": block 1: unknown block type 5\n", 3, 0},
        // The panel block claims three records, the file holds one and a half.
        {"cut inside the records",
         SIG + HEADER + block(BLOCK_PANELS, panel(1, 2, 3, 4, 0, 1) + "123456789", 54),
         std::to_string(afterHeader + 5) +
             ": block 1 BLOCK_PANELS: size 54 runs past the end of the file (27 bytes left)\n",
         2, 1},
        {"negative size", SIG + HEADER + block(BLOCK_ITEMS, "", -1) + END,
         std::to_string(afterHeader + 5) + ": block 1 BLOCK_ITEMS: size -1 is negative\n", 2, 0},
        {"bytes after the end", SIG + HEADER + END + "xy",
         std::to_string(afterHeader + 9) + ": 2 bytes after the end block\n", 2, 0},
        {"order", SIG + block(BLOCK_PANELS, "") + HEADER + END,
         "13: block 1 BLOCK_HEADER: comes after BLOCK_PANELS\n", 3, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const Walked w = walk(c.map);
        EXPECT_EQ(shown(w.problems), c.problems);
        // This has to stop the test on a mismatch, because back() below needs at least one block.
        ASSERT_EQ(w.blocks.size(), c.blocks);
        if (c.blocks > 0) {
            EXPECT_EQ(w.blocks.back().records, c.lastRecords);
        }
    }
}

TEST(MapRead, RecordLinesCheckReferencesAgainstTheCounts)
{
    const BlockKind &triggers = *blockKindOf(BLOCK_TRIGGERS);
    const BlockKind &panels = *blockKindOf(BLOCK_PANELS);
    const std::string door = doorTrigger(3, 2);
    const auto *r = reinterpret_cast<const uint8_t *>(door.data());
    std::vector<Problem> ps;
    // The last two numbers are the texture and panel counts, with -1 for a block that is absent.
    // Ids start at 0, so panel id 3 needs four records. The offsets are the record's 1000 plus 25
    // for KELT and plus 20 for the panel id.
    EXPECT_EQ(mapread::describeRecord(triggers, 7, r, 1000, {-1, 3}, ps),
              "  trigger 7 X=0 Y=0 W=16 H=16 ENABLED=1 TEXPAN=-1 TYP=TRIGGER_OPENDOOR ACT=0 "
              "KEYS=0 | PANELID=3 NOSOUND=0 KELT=2");
    EXPECT_EQ(shown(ps), "1025: trigger 7: KELT is 2, not 0 or 1\n"
                         "1020: trigger 7: panel id 3 is beyond the panel block of 3 records\n");
    ps.clear();
    // With four panels id 3 is valid, and only the KELT problem remains.
    mapread::describeRecord(triggers, 0, r, 0, {-1, 4}, ps);
    EXPECT_EQ(shown(ps), "25: trigger 0: KELT is 2, not 0 or 1\n");

    const std::string p = panel(-5, 7, 16, 32, 2, PANEL_CLOSEDOOR);
    const auto *pr = reinterpret_cast<const uint8_t *>(p.data());
    ps.clear();
    // Texture id 2 is the first one beyond two textures; it is reported at 100 + 12, the place of
    // the id in the record.
    EXPECT_EQ(mapread::describeRecord(panels, 1, pr, 100, {2, -1}, ps),
              "  panel 1 X=-5 Y=7 W=16 H=32 TEX=2 TYP=PANEL_CLOSEDOOR ALPHA=0 FLAGS=0");
    EXPECT_EQ(shown(ps), "112: panel 1: texture id 2 is beyond the texture block of 2 records\n");
    ps.clear();
    mapread::describeRecord(panels, 1, pr, 100, {3, -1}, ps);
    EXPECT_EQ(shown(ps), "");
}

// Collects everything a walk reports, in order.
class Recorder : public mapread::MapVisitor {
public:
    void line(const std::string &t) override { events += t + "\n"; }
    void record(const BlockKind &, int64_t, const uint8_t *, uint64_t at,
                const std::string &t) override
    {
        events += std::to_string(at) + t + "\n";
    }
    // The leading mark lets a search find problems without matching ordinary lines.
    void problem(const Problem &p) override { events += "! " + p.what + "\n"; }
    std::string events;
};

TEST(MapRead, ReferencesReachBlocksThatComeLaterAndAWalkRepeatsExactly)
{
    // The door trigger stands before the panel block it names.
    const std::string map = SIG + HEADER + block(BLOCK_TRIGGERS, doorTrigger(1)) +
                            block(BLOCK_PANELS, panel(0, 0, 8, 8, 0, 1) + panel(8, 0, 8, 8, 0, 1)) +
                            END;
    MemoryMapSource src(reinterpret_cast<const uint8_t *>(map.data()), map.size());
    EXPECT_EQ(mapread::countRecords(src).panels, 2);
    // An absent block counts as -1, which differs from an empty block with 0 records.
    EXPECT_EQ(mapread::countRecords(src).textures, -1);
    Recorder first, second;
    mapread::readMap(src, first);
    mapread::readMap(src, second);
    EXPECT_EQ(first.events, second.events);
    // Panel 1 exists only in the later block, so this holds only if the counts are known before
    // the trigger is described.
    EXPECT_EQ(first.events.find("! trigger 0: panel id"), std::string::npos) << first.events;
    EXPECT_NE(first.events.find("! block 2 BLOCK_PANELS: comes after BLOCK_TRIGGERS"),
              std::string::npos);
}

TEST(MapRead, FileSourceRefusesWhatIsNotARegularFile)
{
    // mkdtemp writes the final name into its argument, so this must be a modifiable array.
    char dir[] = "/tmp/mapreadXXXXXX";
    ASSERT_NE(::mkdtemp(dir), nullptr);
    const std::string fifo = std::string(dir) + "/fifo";
    // Nothing opens the FIFO for writing, so a plain blocking open for reading would hang here
    // instead of failing.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const auto &[path, why] : std::vector<std::pair<std::string, std::string>>{
             {dir, "Is a directory"},
             {fifo, "not a regular file"},
             {std::string(dir) + "/none", "No such file or directory"}}) {
        try {
            mapread::FileSource f(path);
            ADD_FAILURE() << path << " was opened";
        } catch (const RunError &e) {
            EXPECT_EQ(failureReason(e.failure), why);
            EXPECT_EQ(e.failure.path, path);
        }
    }
    ::unlink(fifo.c_str());
    ::rmdir(dir);
}

}  // namespace
