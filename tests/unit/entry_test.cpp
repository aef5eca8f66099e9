// The library entry as the browser page calls it: level bytes and a texture
// sizer in; the map's bytes, the console lines and the warnings with their
// kinds out; a failure returned, never thrown.
#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

#include "core/entry.h"
#include "support/levels.h"
#include "support/run.h"

using namespace zarn2vokk;

namespace {

const std::string CASES = Z2V_CASES;

struct Output {
    std::vector<std::string> lines;
    std::vector<Warning> warnings;
    ConvertOutput sinks()
    {
        return {[this](std::string_view l) { lines.emplace_back(l); },
                [this](const Warning &w) { warnings.push_back(w); }};
    }
    std::string text() const
    {
        std::string s;
        for (const std::string &l : lines)
            s += l + "\n";
        return s;
    }
};

// A golden case from its bytes, its one image sized by the sizer: the map
// and the lines are the program's, byte for byte; the warnings come with
// their tiles, lines and values.
TEST(Entry, GoldenCaseFromBytesToBytes)
{
    const std::string dir = CASES + "/map_bad_texture_index/";
    Output out;
    std::string map;
    ConvertOptions options;
    options.levelName = "level.qmt";
    const ConvertResult r =
        convertLevelBytes(readFile(dir + "level.qmt"), sizesOf({{"img/wall32x16.png", {32, 16}}}),
                          options, map, out.sinks());
    ASSERT_TRUE(r.ok) << failureText(r.failure);
    EXPECT_TRUE(map == readFile(dir + "expected.map"));
    EXPECT_EQ(out.text(), readFile(dir + "expected.out"));
    ASSERT_EQ(out.warnings.size(), 2u);
    EXPECT_EQ(out.warnings[0].kind, Warning::Kind::noSuchTexture);
    EXPECT_EQ(out.warnings[0].index, 1u);
    EXPECT_EQ(out.warnings[0].line, 13);
    EXPECT_EQ(out.warnings[0].value, 5);
    EXPECT_EQ(out.warnings[1].value, -1);
}

// A texture the sizer cannot size is 16x16 and warned about with its reason;
// the listing gives the names and no map.
TEST(Entry, SizerFailuresAndTheListing)
{
    const std::string level =
        "L\n\n64\n64\n\n\n3\nimg\\a.png\nimg/b.png\n0\n1\n0\n0\n0\n2\n16\n0\n";
    Output out;
    std::string map;
    ConvertResult r =
        convertLevelBytes(level, sizesOf({{"img/b.png", {8, 8}}}), {}, map, out.sinks());
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(out.text(), "warning: texture img/a.png not loaded: Couldn't open img/a.png\n"
                          "magic...\nheader...\ntextures...\npanels...\n");
    ASSERT_EQ(out.warnings.size(), 1u);
    EXPECT_EQ(out.warnings[0].kind, Warning::Kind::textureNotLoaded);
    EXPECT_EQ(out.warnings[0].index, 1u);
    EXPECT_EQ(out.warnings[0].path, "img/a.png");
    EXPECT_EQ(out.warnings[0].reason, "Couldn't open img/a.png");
    EXPECT_FALSE(map.empty());

    Output listed;
    ConvertOptions options;
    options.listTextures = true;
    r = convertLevelBytes(level, sizesOf({}), options, map, listed.sinks());
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(listed.text(), "img/a.png\nimg/b.png\n");
    EXPECT_TRUE(map.empty());
}

// A level that cannot be read: the failure's kind and values, its text as
// the converter prints it, no map and no sink opened.
TEST(Entry, FailuresAreReturned)
{
    struct Sink final : MapSink {
        bool opened = false;
        void open() override { opened = true; }
        void write(const uint8_t *, size_t) override {}
        int64_t position() override { return 0; }
        void seek(int64_t) override {}
    } sink;
    MemoryByteSource source(std::string_view("N\nD\n64\nwide\n"));
    Output out;
    ConvertOptions options;
    options.levelName = "e1m1.qmt";
    const ConvertResult r = convertLevel(source, sizesOf({}), options, sink, out.sinks());
    ASSERT_FALSE(r.ok);
    EXPECT_EQ(r.failure.kind, Failure::Kind::levelLine);
    EXPECT_EQ(r.failure.line, 4);
    EXPECT_EQ(failureText(r.failure),
              "e1m1.qmt:4: expected an integer for the level height, found \"wide\"");
    EXPECT_TRUE(out.lines.empty());
    EXPECT_FALSE(sink.opened);
}

// A failure once the map is open (here the caller's line sink running out of
// memory midway): the map's bytes are empty, neither what came before the
// run nor the part written.
TEST(Entry, NoMapBytesAfterAFailureInTheMap)
{
    const std::string level = "L\n\n64\n64\n\n\n1\n0\n0\n0\n0\n0\n0\n16\n0\n";
    for (const std::string stop : {"header...", "panels..."}) {
        SCOPED_TRACE(stop);
        std::vector<std::string> lines;
        const ConvertOutput out{[&](std::string_view l) {
                                    if (l == stop)
                                        throw std::bad_alloc();
                                    lines.emplace_back(l);
                                },
                                {}};
        std::string map = "an older map";
        const ConvertResult r = convertLevelBytes(level, sizesOf({}), {}, map, out);
        ASSERT_FALSE(r.ok);
        EXPECT_EQ(r.failure.kind, Failure::Kind::outOfMemory);
        EXPECT_EQ(map, "");
        EXPECT_EQ(lines.front(), "magic...");
    }
}

}  // namespace

// The names a header's count line announces, as the reader takes that line:
// the built-in entry left out, no more than a map holds, none on a line that
// is no count above 1.
TEST(Entry, ListedTextureNames)
{
    const struct {
        const char *line;
        int32_t names;
    } cases[] = {
        {"2", 1},
        {"17", 16},
        {"\t3", 2},
        {"1", 0},
        {"0", 0},
        {"-5", 0},
        {"", 0},
        {"3x", 0},
        {"2.0", 0},
        {"65537", 65536},
        {"2147483647", 65536},
        {"2147483648", 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(listedTextureNames(c.line), c.names) << '"' << c.line << '"';
}
