// The command line and the run sequence, through the built program.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "support/run.h"

namespace {

const std::string BIN = Z2V_BIN;
const std::string HALL = Z2V_FIXTURES "/levels/hall.qmt";

const std::string USAGE = "Usage: zarn2vokk [OPTION] FILE.qmt [OUTPUT]\n"
                          "Options:\n"
                          "    -l  list textures used on map and exit\n"
                          "    -h  show this help\n";
const std::string COUNT =
    "zarn2vokk: you may specify input file and output file only, use -h to know more\n";

// A level with one item and only the built-in texture: its conversion loads
// no image, so its output is fixed.
const std::string ITEMLEVEL = "n\nd\n640\n480\nm\ns\n1\n11\n0\n5\n6\n";
const std::string ITEMOUT = "magic...\nheader...\nitems...\n";
// Signature 4, header block 461, item block 19, end block 9.
constexpr size_t ITEMMAPSIZE = 493;

std::string SHOW(const std::vector<std::string> &ARGS)
{
    std::string S;
    for (const std::string &A : ARGS)
        S += " [" + A + "]";
    return S;
}

// Every command-line outcome that ends the run before any file is opened:
// exact standard output, nothing on standard error, no file created.
TEST(Cli, ArgumentOutcomes)
{
    struct Case {
        std::vector<std::string> ARGS;
        std::string out;
        int status;
    };
    const Case CASES[] = {
        {{}, COUNT, 1},
        {{"-l"}, COUNT, 1},
        {{"-l", "-l"}, COUNT, 1},
        {{"-l", "a.qmt", "b.map"}, COUNT, 1},
        {{"a.qmt", "b.map", "c"}, COUNT, 1},
        {{"-h"}, USAGE, 0},
        {{"-?"}, USAGE, 0},
        {{"-l", "-h"}, USAGE, 0},
        {{"-h", "-x"}, USAGE, 0},
        {{"-h", "a.qmt", "b.map", "c"}, USAGE, 0},
        {{"-l", "-?", ""}, USAGE, 0},
        {{"-x", "-h"}, "zarn2vokk: unknown argument -x\n", 1},
        {{"-L", "a.qmt"}, "zarn2vokk: unknown argument -L\n", 1},
        {{"--", "a.qmt"}, "zarn2vokk: unknown argument --\n", 1},
        {{"-", "a.qmt"}, "zarn2vokk: unknown argument -\n", 1},
        {{"-lh"}, "zarn2vokk: unknown argument -lh\n", 1},
        {{"-H"}, "zarn2vokk: unknown argument -H\n", 1},
        {{"--help"}, "zarn2vokk: unknown argument --help\n", 1},
        {{"-l", "-x y\\\xff"}, "zarn2vokk: unknown argument -x y\\\xff\n", 1},
        // The count is tested before the paths, the input path before the output path.
        {{""}, "zarn2vokk: empty input file path\n", 1},
        {{"-l", ""}, "zarn2vokk: empty input file path\n", 1},
        {{"", ""}, "zarn2vokk: empty input file path\n", 1},
        {{"", "-l"}, "zarn2vokk: empty input file path\n", 1},
        {{"missing.qmt", ""}, "zarn2vokk: empty output file path\n", 1},
        {{"-l", "", ""}, COUNT, 1},
        {{"", "", ""}, COUNT, 1},
    };
    for (const Case &C : CASES) {
        SCOPED_TRACE(SHOW(C.ARGS));
        const WorkFolder D(BIN);
        const RunResult R = D.run(C.ARGS);
        EXPECT_EQ(R.out, C.out);
        EXPECT_EQ(R.err, "");
        EXPECT_EQ(R.status, C.status);
        EXPECT_TRUE(D.list().empty());
    }
}

TEST(Cli, ListsTextures)
{
    const WorkFolder D(BIN);
    RunResult R = D.run({"-l", HALL});
    EXPECT_EQ(R.out, "walls/brick1\nwalls/door2\n");
    EXPECT_EQ(R.err, "");
    EXPECT_EQ(R.status, 0);
    R = D.run({"-l", "-l", HALL});
    EXPECT_EQ(R.out, "walls/brick1\nwalls/door2\n");
    EXPECT_EQ(R.status, 0);

    // Every name in file order: empty ones, duplicates and blanks kept; only
    // backslashes change. The file ends inside the list: the missing names print empty.
    writeFile(D.path("names.qmt"),
              "n\nd\n1\n2\nm\ns\n8\n\\a\\\\b\\\n\n\\a\\\\b\\\n  x\\y \r\nC:\\T\\w.png\r");
    R = D.run({"-l", "names.qmt"});
    EXPECT_EQ(R.out, "/a//b/\n\n/a//b/\n  x/y \nC:/T/w.png\n\n\n");
    EXPECT_EQ(R.err, "");
    EXPECT_EQ(R.status, 0);

    for (const char *N : {"0", "1"}) {
        writeFile(D.path("few.qmt"), std::string("n\nd\n1\n2\nm\ns\n") + N + "\n0\n0\n0\n0\n");
        R = D.run({"-l", "few.qmt"});
        EXPECT_EQ(R.out, "") << N;
        EXPECT_EQ(R.err, "") << N;
        EXPECT_EQ(R.status, 0) << N;
    }
    // Listing neither converts nor loads images: nothing but the inputs in the folder.
    EXPECT_EQ(D.list(), (std::vector<std::string>{"few.qmt", "names.qmt"}));
}

// The default output is MAP01 in the working folder; an argument after the
// file name is always the output path, even one that looks like an option.
TEST(Cli, OutputPath)
{
    const WorkFolder D(BIN);
    writeFile(D.path("item.qmt"), ITEMLEVEL);
    RunResult R = D.run({"item.qmt"});
    EXPECT_EQ(R.out, ITEMOUT);
    EXPECT_EQ(R.err, "");
    EXPECT_EQ(R.status, 0);
    const std::string MAP = readFile(D.path("MAP01"));
    ASSERT_EQ(MAP.size(), ITEMMAPSIZE);
    EXPECT_EQ(MAP.substr(0, 4), std::string("MAP\x01", 4));
    if (const std::string DUMP = Z2V_DUMP; !DUMP.empty()) {
        const RunResult V = runProgram(DUMP, {D.path("MAP01")});
        EXPECT_EQ(V.status, 0) << V.err;
    }

    for (const char *OUT : {"-l", "-h", "out.map"}) {
        SCOPED_TRACE(OUT);
        R = D.run({"item.qmt", OUT});
        EXPECT_EQ(R.out, ITEMOUT);
        EXPECT_EQ(R.err, "");
        EXPECT_EQ(R.status, 0);
        EXPECT_EQ(readFile(D.path(OUT)), MAP);
    }
    // An output path in another folder, given absolute; the working folder gets nothing new.
    const WorkFolder E(BIN);
    R = E.run({D.path("item.qmt"), D.path("abs.map")});
    EXPECT_EQ(R.status, 0);
    EXPECT_EQ(readFile(D.path("abs.map")), MAP);
    EXPECT_TRUE(E.list().empty());
    EXPECT_EQ(D.list(),
              (std::vector<std::string>{"-h", "-l", "MAP01", "abs.map", "item.qmt", "out.map"}));
}

// The whole level is read before anything is printed or written: a damaged
// record stops the run with one line on standard error, listing or not.
TEST(Cli, DamagedLevelStopsFirst)
{
    const WorkFolder D(BIN);
    const std::string LEVEL = readFile(HALL);
    struct Case {
        std::string FILE;
        std::string err;  // after "zarn2vokk: PATH:"
    };
    const Case CASES[] = {
        {LEVEL + "\n",
         "46: tile 6: expected an integer for the kind, found a blank line after the last "
         "complete tile record (tile 5, line 40): "
         "remove it\n"},
        {LEVEL.substr(0, LEVEL.size() - 3) + "3O\n",
         "45: tile 5: expected a real number for SY, found \"3O\"\n"},
        {LEVEL.substr(0, LEVEL.size() - 3),
         "45: tile 5: expected a real number for SY, found the end of the file\n"},
        {LEVEL + "11\n0\n1.0\n", "48: tile 6: expected an integer for X, found \"1.0\"\n"},
    };
    for (const Case &C : CASES) {
        SCOPED_TRACE(C.err);
        writeFile(D.path("bad.qmt"), C.FILE);
        for (const std::vector<std::string> &ARGS :
             {std::vector<std::string>{"-l", "bad.qmt"}, std::vector<std::string>{"bad.qmt"},
              std::vector<std::string>{"bad.qmt", "out.map"}}) {
            const RunResult R = D.run(ARGS);
            EXPECT_EQ(R.out, "") << SHOW(ARGS);
            EXPECT_EQ(R.err, "zarn2vokk: bad.qmt:" + C.err) << SHOW(ARGS);
            EXPECT_EQ(R.status, 1) << SHOW(ARGS);
        }
        EXPECT_EQ(D.list(), (std::vector<std::string>{"bad.qmt"}));
    }
}

// A level read from a pipe whose writer stays open: the run stops on the bad
// line at once instead of waiting for lines that may never come. It must
// end while the writer still holds the pipe open (the writer only ends by
// being killed after it), not when the writer gives up.
TEST(Cli, BadLevelOnAnOpenPipeStopsAtOnce)
{
    const WorkFolder D(BIN);
    writeFile(D.path("bad.qmt"), readFile(HALL) + "11\n0\n1.0\n");
    RunOptions O;
    O.cwd = D.path("");
    const RunResult R = runProgram(
        "/bin/sh",
        {"-c",
         "mkfifo pipe && { (cat bad.qmt; exec sleep 30) > pipe & W=$!; }; "
         "\"$0\" pipe out.map; S=$?; kill -0 $W && echo writer still there; kill $W; exit $S",
         BIN},
        O);
    EXPECT_EQ(R.err, "zarn2vokk: pipe:48: tile 6: expected an integer for X, found \"1.0\"\n");
    EXPECT_EQ(R.out, "writer still there\n");
    EXPECT_EQ(R.status, 1);
}

TEST(Cli, LevelThatCannotBeOpened)
{
    const WorkFolder D(BIN);
    ::mkdir(D.path("dir.qmt").c_str(), 0755);
    struct Case {
        std::string path;
        std::string REASON;
    };
    const Case CASES[] = {
        {"missing.qmt", "No such file or directory"},
        {"nodir/missing.qmt", "No such file or directory"},
        {"dir.qmt", "Is a directory"},
        {HALL + "/x", "Not a directory"},
    };
    for (const Case &C : CASES) {
        for (const std::vector<std::string> &ARGS :
             {std::vector<std::string>{"-l", C.path}, std::vector<std::string>{C.path}}) {
            SCOPED_TRACE(SHOW(ARGS));
            const RunResult R = D.run(ARGS);
            EXPECT_EQ(R.out, "");
            EXPECT_EQ(R.err, "zarn2vokk: " + C.path + ": " + C.REASON + "\n");
            EXPECT_EQ(R.status, 1);
        }
    }
    EXPECT_EQ(D.list(), (std::vector<std::string>{"dir.qmt"}));
}

TEST(Cli, LevelWithoutReadPermission)
{
    const WorkFolder D(BIN);
    ::chmod(D.dir.c_str(), 0755);
    writeFile(D.path("locked.qmt"), readFile(HALL));
    ::chmod(D.path("locked.qmt").c_str(), 0);
    // Root may read any file: run as nobody then.
    RunOptions O;
    O.cwd = D.dir;
    O.unprivileged = true;
    const RunResult R = runProgram(BIN, {"-l", "locked.qmt"}, O);
    if (R.status == NOPRIVILEGESTATUS && R.out.empty() && R.err.empty())
        GTEST_SKIP() << "cannot run the program as nobody here";
    EXPECT_EQ(R.out, "");
    EXPECT_EQ(R.err, "zarn2vokk: locked.qmt: Permission denied\n");
    EXPECT_EQ(R.status, 1);
}

// Output that cannot be written is a failure, not a silent success.
TEST(Cli, StandardOutputFull)
{
    if (!pathExists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    const WorkFolder D(BIN);
    writeFile(D.path("item.qmt"), ITEMLEVEL);
    const std::string FULL = "zarn2vokk: standard output: No space left on device\n";
    struct Case {
        std::vector<std::string> ARGS;
        int status;
    };
    const Case CASES[] = {
        {{"-l", HALL}, 1},
        {{"-h"}, 1},
        {{"item.qmt"}, 1},
    };
    for (const Case &C : CASES) {
        SCOPED_TRACE(SHOW(C.ARGS));
        std::vector<std::string> ARGS = {"-c", "exec \"$0\" \"$@\" >/dev/full", BIN};
        ARGS.insert(ARGS.end(), C.ARGS.begin(), C.ARGS.end());
        RunOptions O;
        O.cwd = D.dir;
        const RunResult R = runProgram("/bin/sh", ARGS, O);
        EXPECT_EQ(R.err, FULL);
        EXPECT_EQ(R.status, C.status);
    }
    // A usage error keeps its own status and still reports the lost line.
    const RunResult R = runProgram("/bin/sh", {"-c", "exec \"$0\" -x >/dev/full", BIN});
    EXPECT_EQ(R.err, FULL);
    EXPECT_EQ(R.status, 1);
}

}  // namespace
