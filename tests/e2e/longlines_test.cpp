// Lines of any length in little memory, and a level on a pipe whose writer
// stays open.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "support/run.h"

namespace {

const std::string bin = Z2V_BIN;

struct TempDir {
    TempDir() : path(makeTempDir()) {}
    ~TempDir() { removeTree(path); }
    std::string path;
};

// One line of a level made a gigabyte long: its first bytes, then a hole of
// 1 GiB (NUL bytes that cost no disk), then the rest of the level.
struct LongLine {
    const char *name;
    std::string head;  // the level up to the hole
    std::string tail;  // from the end of the hole on
    // What the programs print, the long line's shown form standing for @.
    int status;
    std::string out, err;
    int checkStatus;
    std::string checkOut;
    // The level with the line cut short at the hole, whose map is the same;
    // empty when there is no map.
    std::string same;
};

constexpr off_t hole = off_t(1) << 30;
const std::string holeBytes = "1073741825 bytes";
const std::string nuls = [] {
    std::string s;
    for (int i = 0; i < 39; ++i)
        s += "\\x00";
    return s;
}();

void PrintTo(const LongLine &l, std::ostream *os) { *os << l.name; }

std::string replaced(std::string s, const std::string &shown)
{
    for (size_t at = s.find('@'); at != std::string::npos; at = s.find('@', at + shown.size()))
        s.replace(at, 1, shown);
    return s;
}

const std::string header = "Long\n\n64\n64\n\n\n1\n";
const std::string door = "45\n1\n0\n0\n1\n1\n0\n0\n16\n16\n";

const LongLine longLines[] = {
    // A text keeps its first bytes, and its length for zarncheck's warning.
    {"Description", "Long\nd", "\n64\n64\n\n\n1\n39\n0\n16\n16\n", 0,
     "magic...\nheader...\nareas...\n", "", 1,
     "l.qmt:2: warning: the description is 1073741825 bytes long; the map keeps the first 256\n"
     "l.qmt: 0 errors, 1 warnings; 1 tiles, 0 textures, 0 doors\n",
     "Long\nd\n64\n64\n\n\n1\n39\n0\n16\n16\n"},
    {"Music", "Long\n\n64\n64\nm", "\n\n1\n39\n0\n16\n16\n", 0, "magic...\nheader...\nareas...\n",
     "", 1,
     "l.qmt:5: warning: the music name is 1073741825 bytes long; the map keeps the first 64\n"
     "l.qmt: 0 errors, 1 warnings; 1 tiles, 0 textures, 0 doors\n",
     "Long\n\n64\n64\nm\n\n1\n39\n0\n16\n16\n"},
    // The width stops the reader: zarncheck then tries the header's lines
    // added and left out, each trial reading the line again.
    {"Width", "Long\n\n6", "\n64\n\n\n1\n39\n0\n16\n16\n", 1, "",
     "zarn2vokk: l.qmt:3: expected an integer for the level width, found @\n", 1,
     "l.qmt:3: error: expected an integer for the level width, found @\n"
     "l.qmt: 1 errors, 0 warnings; not read to its end (the reader stops at line 3): 0 tiles, 0 "
     "textures before it\n",
     ""},
    // A tile's X after a complete record: zarncheck's record search reads
    // across it.
    {"TileX", header + door + "39\n0\n1", "\n16\n", 1, "",
     "zarn2vokk: l.qmt:20: tile 1: expected an integer for X, found @\n", 1,
     "l.qmt:20: error: tile 1: expected an integer for X, found @\n"
     "l.qmt: 1 errors, 0 warnings; not read to its end (the reader stops at line 20): 1 tiles, 0 "
     "textures before it\n",
     ""},
    // NUL bytes are blanks around a real number: the long SX reads as 1.
    {"TriggerSX", header + "39\n0\n16\n16\n44\n8\n0\n0\n1", "\n1\n", 0,
     "magic...\nheader...\nareas...\ntriggers...\n", "", 0,
     "l.qmt: 0 errors, 0 warnings; 2 tiles, 0 textures, 0 doors\n",
     header + "39\n0\n16\n16\n44\n8\n0\n0\n1\n1\n"},
};

class HugeLine : public testing::TestWithParam<LongLine> {};

// A line of 1 GiB within 256 MiB of address space: each program prints
// what it prints without the limit, and the map is that of the line cut
// short.
TEST_P(HugeLine, GivesTheSameOutputInLittleMemory)
{
#ifdef Z2V_ASAN
    GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit";
#endif
    const LongLine &l = GetParam();
    TempDir d;
    const std::string level = d.path + "/l.qmt";
    const int fd = ::open(level.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, l.head.data(), l.head.size(), 0), ssize_t(l.head.size()));
    ASSERT_EQ(::pwrite(fd, l.tail.data(), l.tail.size(), off_t(l.head.size()) + hole),
              ssize_t(l.tail.size()));
    ::close(fd);
    const std::string first = l.head.substr(l.head.rfind('\n') + 1);
    const std::string shown = "\"" + first + nuls + "\"... (" + holeBytes + ")";

    RunOptions limited;
    limited.cwd = d.path;
    limited.memoryLimit = 256L << 20;
    RunOptions unlimited;
    unlimited.cwd = d.path;
    for (const RunOptions *o : {&limited, &unlimited}) {
        SCOPED_TRACE(o->memoryLimit < 0 ? "no limit" : "256 MiB");
        RunResult r = runProgram(bin, {"l.qmt", "l.map"}, *o);
        EXPECT_EQ(r.status, l.status);
        EXPECT_EQ(r.out, l.out);
        EXPECT_EQ(r.err, replaced(l.err, shown));
        r = runProgram(Z2V_ZARNCHECK, {"l.qmt"}, *o);
        EXPECT_EQ(r.status, l.checkStatus) << r.err;
        EXPECT_EQ(r.out, replaced(l.checkOut, shown));
        EXPECT_EQ(r.err, "");
        if (l.same.empty()) {
            EXPECT_FALSE(pathExists(d.path + "/l.map"));
            continue;
        }
        writeFile(d.path + "/same.qmt", l.same);
        ASSERT_EQ(runProgram(bin, {"same.qmt", "same.map"}, *o).status, 0);
        const std::string map = readFile(d.path + "/l.map");
        EXPECT_FALSE(map.empty());
        EXPECT_EQ(map, readFile(d.path + "/same.map"));
        ::unlink((d.path + "/l.map").c_str());
    }
}

INSTANTIATE_TEST_SUITE_P(LongLines, HugeLine, testing::ValuesIn(longLines),
                         [](const testing::TestParamInfo<LongLine> &i) { return i.param.name; });

// zarncheck's trials (the record search, the header's lines added or left
// out, another texture count) on levels whose tile lines each begin with
// 100 000 blanks, longer than the blocks it reads the file in: the same
// findings as without them.
TEST(LongLines, ZarncheckTrialsFindTheSameAcrossLongLines)
{
    const std::string spawn = "39\n0\n32\n32\n", exit = "46\n8\n200\n200\n1\n1\n";
    struct Case {
        const char *name;
        std::string level;
        std::string out;
    };
    const Case cases[] = {
        {"a record with a line too many",
         "L\n\n640\n480\n\n\n1\n" + spawn + "44\n7\n100\n100\n1\n1\n32\n32\n5\n" + spawn + exit +
             spawn + "40\n0\n64\n64\n",
         "l.qmt:12: error: tile 1: a teleport (kind 44, subtype 7) takes 8 lines but has 9: remove "
         "line 20 (or line 19, a copy of the line before); converted as it stands, 4 tiles are "
         "lost and 4 invented, an exit and 3 spawn points among the lost\n"
         "l.qmt:39: error: tile 6: expected an integer for Y, found the end of the file\n"
         "l.qmt: 2 errors, 0 warnings; not read to its end (the reader stops at line 39): 6 "
         "tiles, 0 textures before it\n"},
        {"a header line missing", "L\n640\n480\n\n\n1\n" + spawn + exit,
         "l.qmt:2: warning: the header seems to lack a line before line 2: with one added there, "
         "the level reads whole; the header's seven lines are the name, the description, the "
         "width, the height, the music, the sky and the texture count\n"
         "l.qmt:4: error: expected an integer for the level height, found an empty line\n"
         "l.qmt: 1 errors, 1 warnings; not read to its end (the reader stops at line 4): 0 "
         "tiles, 0 textures before it\n"},
        {"a texture count too high", "L\n\n640\n480\n\n\n3\n39\n0\n32\n32\n" + exit,
         "l.qmt:7: error: the texture count 3 may be too high: the last 2 texture names, \"39\", "
         "\"0\", are plain integers, and with a count of 1 the tile records line up; read with 3, "
         "2 tiles are lost and 2 invented, an exit and a spawn point among the lost\n"
         "l.qmt: warning: no spawn point (a deathmatch or team point, kinds 39 to 41): players "
         "have nowhere to start\n"
         "l.qmt: 1 errors, 1 warnings; 2 tiles, 2 textures, 0 doors\n"},
    };
    const std::string blanks(100000, ' ');
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string padded;
        int line = 0;
        for (const std::string &l : splitLines(c.level))
            padded += (++line > 9 && !l.empty() ? blanks : "") + l + "\n";
        for (const std::string *level : {&c.level, static_cast<const std::string *>(&padded)}) {
            WorkFolder w(Z2V_ZARNCHECK);
            writeFile(w.path("l.qmt"), *level);
            const RunResult r = w.run({"l.qmt"});
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.out, c.out);
            EXPECT_EQ(r.err, "");
        }
    }
}

// A level on a FIFO whose writer has written it all and stays open: a kind
// line that is no number ends the run at once, with the error, where the
// rest could only be had once the writer closes. A hang is caught by a
// watchdog that closes the writer after a minute; the test fails if it had
// to.
TEST(LevelOnAPipe, ABadKindLineEndsTheRunWhileTheWriterStaysOpen)
{
    TempDir d;
    const std::string fifo = d.path + "/l.qmt";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        std::string program;
        std::vector<std::string> args;
        int status;
        std::string out, err;
    };
    const std::string level = header + "0\n0\n16\n16\nx\n1\n2\n3\n";
    const Case cases[] = {
        {bin,
         {"l.qmt", "l.map"},
         1,
         "",
         "zarn2vokk: l.qmt:12: tile 1: expected an integer for the kind, found \"x\"\n"},
        {Z2V_ZARNCHECK,
         {"l.qmt"},
         1,
         "l.qmt:12: error: tile 1: expected an integer for the kind, found \"x\"\n"
         "l.qmt: 1 errors, 0 warnings; not read to its end (the reader stops at line 12): 1 "
         "tiles, 0 textures before it\n",
         ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.program);
        // Read and written by this process, the FIFO opens without waiting
        // and never reaches its end while this descriptor is open.
        const int writer = ::open(fifo.c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(writer, 0);
        ASSERT_EQ(::write(writer, level.data(), level.size()), ssize_t(level.size()));
        std::mutex m;
        std::condition_variable ended;
        bool done = false, watchdogClosed = false;
        std::thread watchdog([&] {
            std::unique_lock<std::mutex> lock(m);
            if (!ended.wait_for(lock, std::chrono::seconds(60), [&] { return done; })) {
                watchdogClosed = true;
                ::close(writer);
            }
        });
        RunOptions o;
        o.cwd = d.path;
        const RunResult r = runProgram(c.program, c.args, o);
        {
            std::lock_guard<std::mutex> lock(m);
            done = true;
        }
        ended.notify_one();
        watchdog.join();
        EXPECT_FALSE(watchdogClosed) << "the run waited for the writer to close";
        if (!watchdogClosed)
            ::close(writer);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
    }
    EXPECT_FALSE(pathExists(d.path + "/l.map"));
}

}  // namespace
