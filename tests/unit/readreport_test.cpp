// What the reader reports beyond the level model, for zarncheck: where a
// byte 26 ended the file (also past the reader's 64 KiB chunks), missing
// texture names, the failing line, what follows a failing kind line, and a
// texture count read in place of the file's.
#include <gtest/gtest.h>

#include <string>

#include "common/failure.h"
#include "level/level.h"
#include "level/reader.h"
#include "support/levels.h"
#include "support/run.h"

using namespace zarn2vokk;

namespace {

std::string header(int count) { return "N\nD\n64\n64\nm\ns\n" + std::to_string(count) + "\n"; }

// Reads levels with its options, keeping the last level and report.
struct Reading {
    ReadOptions options;
    Level level;
    ReadReport report;
    // Reads TEXT as a level; the reader's message, or "" when it read whole.
    std::string read(const WorkFolder &w, const std::string &text)
    {
        writeFile(w.path("l.qmt"), text);
        return readError(w.path("l.qmt"), level, options, &report);
    }
};

TEST(ReadReport, EndOfFileMark)
{
    Reading rd;
    const WorkFolder w;
    const std::string longName(70000, 'a');  // a line that spans two chunks
    const std::string wall = "0\n1\n0\n0\n";
    struct Case {
        std::string text;
        int64_t offset, line;
    };
    const std::string h = header(2) + "t.png\n" + wall;  // a record on lines 9..12
    const std::string big = header(2) + longName + "\n" + wall;
    for (const Case &c : {
             Case{h, -1, 0},
             Case{h + "\x1a" + "rest", int64_t(h.size()), 13},  // before a record
             Case{h.substr(0, h.size() - 1) + "\x1a\n", int64_t(h.size() - 1), 12},  // in a line
             Case{big + "\x1a", int64_t(big.size()), 13},
             Case{header(2) + longName + "\x1a", int64_t(header(2).size() + longName.size()), 8},
         }) {
        SCOPED_TRACE(c.text.substr(0, 60));
        EXPECT_EQ(rd.read(w, c.text), "");
        EXPECT_EQ(rd.report.ctrlZOffset, c.offset);
        EXPECT_EQ(rd.report.ctrlZLine, c.line);
        EXPECT_EQ(rd.report.failLine, 0);
    }
    EXPECT_EQ(rd.read(w, h), "");
    EXPECT_EQ(rd.report.lines, 12);
}

TEST(ReadReport, MissingNamesAndFailures)
{
    Reading rd;
    rd.options.measureFailedRecord = true;
    const WorkFolder w;
    EXPECT_EQ(rd.read(w, header(5) + "a\nb\n"), "");
    EXPECT_EQ(rd.report.namesMissing, 2);
    EXPECT_EQ(rd.level.TEXTURES.size(), 5u);

    const std::string p = w.path("l.qmt");
    EXPECT_EQ(rd.read(w, header(1) + "0\n1\nx\n0\n"),
              p + ":10: tile 0: expected an integer for X, found \"x\"");
    EXPECT_EQ(rd.report.failLine, 10);
    EXPECT_EQ(rd.report.failText, "tile 0: expected an integer for X, found \"x\"");
    EXPECT_EQ(rd.report.restLines, 0);  // not on a kind line
    EXPECT_EQ(rd.report.recordLines, 4);
    EXPECT_FALSE(rd.report.failAtEnd);

    // On a later line of a record: the record's lines to the end, up to 5.
    struct Later {
        std::string rest;
        int64_t lines;
        bool atEnd;
    };
    for (const Later &c : {Later{"0\nx\n", 2, false}, Later{"0\n1\n2\n", 4, true},
                           Later{"0\n1\n2\nx\n5\n6\n7\n", 5, false}}) {
        SCOPED_TRACE(c.rest);
        EXPECT_NE(rd.read(w, header(1) + c.rest), "");
        EXPECT_EQ(rd.report.failAtEnd, c.atEnd);
        EXPECT_EQ(rd.report.recordLines, c.atEnd ? 0 : c.lines);
    }

    // On a kind line: what is left, and whether it is all blank; once a
    // line is not, four lines at most (a record has four or more).
    struct Case {
        std::string rest;
        int64_t lines;
        bool blank;
    };
    for (const Case &c : {Case{"\n", 1, true}, Case{" \n\t\n\n", 3, true}, Case{"\nx\n", 2, false},
                          Case{"abc", 1, false}, Case{"x\n1\n2\n3\n4\n5\n", 4, false},
                          Case{"\n\n\n\nx\n1\n2\n", 5, false}}) {
        SCOPED_TRACE(c.rest);
        EXPECT_NE(rd.read(w, header(1) + "0\n1\n0\n0\n" + c.rest), "");
        EXPECT_EQ(rd.report.failLine, 12);
        EXPECT_EQ(rd.report.restLines, c.lines);
        EXPECT_EQ(rd.report.restBlank, c.blank);
    }
    // Every READMAP starts a fresh report.
    EXPECT_EQ(rd.read(w, header(1)), "");
    EXPECT_EQ(rd.report.failLine, 0);
    EXPECT_EQ(rd.report.restLines, 0);
}

TEST(ReadReport, TextureCountOverride)
{
    Reading rd;
    const WorkFolder w;
    // Count 3 swallows the wall's first line; read as 2 the records line up.
    const std::string text = header(3) + "t.png\n0\n1\n0\n0\n";
    EXPECT_NE(rd.read(w, text), "");
    rd.options.textureCountOverride = 2;
    EXPECT_EQ(rd.read(w, text), "");
    rd.options.textureCountOverride = -1;
    ASSERT_EQ(rd.level.TILES.size(), 1u);
    EXPECT_EQ(rd.level.TILES[0].S, 1);
    EXPECT_EQ(rd.level.tileLines[0], 9);
}

}  // namespace
