// zarnport, through the built program, on the fixture mod
// (tests/fixtures/zarnport/make_mod.sh): the exact lines and exit status,
// every map byte for byte what the converter writes when run from the
// level's texture folder, the refusal to replace a file that is no map,
// and a run of many levels at once equal to the run of one at a time.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/run.h"
#include "version.h"

namespace fs = std::filesystem;

namespace {

const std::string PORT = Z2V_PORT;
const std::string CONVERT = Z2V_BIN;
const std::string MOD = Z2V_FIXTURES "/zarnport/mod";

// A work folder holding a copy of the fixture mod as "mod".
struct ModFolder : WorkFolder {
    ModFolder() : WorkFolder(PORT) { fs::copy(MOD, path("mod"), fs::copy_options::recursive); }
};

// Each level of the fixture mod: its path under mod/, the folder (under
// mod/) that its textures are named from, and its map under out/.
struct Level {
    const char *level, *root, *map;
};
const Level converted[] = {
    {"e1/map01.qmt", "e1", "e1/map01"},       {"e2/map01.qmt", ".", "e2/map01"},
    {"e2/sub/deep.QMT", "e2", "e2/sub/deep"}, {"levels/hall.qmt", ".", "levels/hall"},
    {"levels/warn.qmt", ".", "levels/warn"},  {"levels/yard.qmt", ".", "levels/yard"},
};

const std::string brokenLine =
    "mod/levels/broken.qmt:48: error: tile 9: expected an integer for the kind, found \"oops\"; "
    "this line after the last complete tile record is not a tile record: remove it\n";
const std::string warnLine =
    "mod/levels/warn.qmt:48: warning: tile 9: unknown kind 112, left out of the map\n";

const std::string fullOutput =
    "mod/e1/map01.qmt: textures taken from mod/e1\n"
    "mod/e1/map01.qmt: 0 errors, 0 warnings; 9 tiles, 2 textures, 0 doors\n"
    "mod/e2/map01.qmt: 0 errors, 0 warnings; 9 tiles, 2 textures, 0 doors\n"
    "mod/e2/sub/deep.QMT: textures taken from mod/e2\n"
    "mod/e2/sub/deep.QMT: 0 errors, 0 warnings; 9 tiles, 2 textures, 0 doors\n" +
    brokenLine +
    "mod/levels/broken.qmt: 1 errors, 0 warnings; not read to its end (the reader stops at line "
    "48): 9 tiles, 2 textures before it\n"
    "mod/levels/broken.qmt: not converted, it has 1 error (--force converts it anyway)\n"
    "mod/levels/hall.qmt: 0 errors, 0 warnings; 28 tiles, 4 textures, 2 doors\n" +
    warnLine +
    "mod/levels/warn.qmt: 0 errors, 1 warnings; 10 tiles, 2 textures, 0 doors\n"
    "mod/levels/yard.qmt: 0 errors, 0 warnings; 9 tiles, 2 textures, 0 doors\n"
    "mod: 7 levels, 6 converted into out, 1 not converted; 1 errors, 1 warnings\n";

// The map that the converter writes for L, run from L's texture folder.
std::string convertersMap(const WorkFolder &w, const Level &l)
{
    const std::string root = std::string(l.root) == "." ? "mod" : "mod/" + std::string(l.root);
    const std::string rel = fs::relative(w.path("mod/") + l.level, w.path(root)).string();
    const std::string map = w.path("expected.map");
    fs::remove(map);
    RunOptions o;
    o.cwd = w.path(root);
    const RunResult r = runProgram(CONVERT, {rel, map}, o);
    EXPECT_EQ(r.status, 0) << l.level << ": " << r.err;
    return readFile(map);
}

TEST(Zarnport, PortsTheModAsTheConverterDoesFromEachLevelsTextureFolder)
{
    const ModFolder w;
    const RunResult r = w.run({"mod", "out"});
    EXPECT_EQ(r.status, 2);  // a level with an error is not converted
    EXPECT_EQ(r.out, fullOutput);
    EXPECT_EQ(r.err, "");  // no progress when standard error is no terminal
    for (const Level &l : converted) {
        bool ok = false;
        const std::string map = readFile(w.path("out/") + l.map, &ok);
        EXPECT_TRUE(ok) << l.map;
        EXPECT_EQ(map, convertersMap(w, l)) << l.level;
    }
    EXPECT_FALSE(pathExists(w.path("out/levels/broken")));
    // The same-named levels of two episodes stay apart.
    EXPECT_NE(readFile(w.path("out/e1/map01")), readFile(w.path("out/e2/map01")));
}

// The texture folder is chosen from every name the header lists, the last
// one too: beside the level lies only the first (floor.png), in the folder
// above both, which wins.
TEST(Zarnport, TextureFolderChosenFromTheHeadersLastNameToo)
{
    const ModFolder w;
    fs::create_directories(w.path("mod/e3/sub"));
    writeFile(w.path("mod/e3/sub/last.qmt"), readFile(MOD + "/e1/map01.qmt"));
    for (const char *image : {"e3/sub/floor.png", "e3/floor.png", "e3/brick.png"})
        fs::copy_file(MOD + "/e1/" + fs::path(image).filename().string(), w.path("mod/") + image);
    const RunResult r = w.run({"mod", "out"});
    EXPECT_NE(r.out.find("mod/e3/sub/last.qmt: textures taken from mod/e3\n"), std::string::npos)
        << r.out;
}

TEST(Zarnport, ExitStatusFollowsWhatTheLevelsHold)
{
    struct Row {
        const char *name;
        std::vector<std::string> keep;  // the levels left in the mod
        std::vector<std::string> args;
        std::string out;
        int status;
    };
    const Row rows[] = {
        {"clean",
         {"e1/map01.qmt"},
         {"mod", "out"},
         "mod/e1/map01.qmt: textures taken from mod/e1\n"
         "mod/e1/map01.qmt: 0 errors, 0 warnings; 9 tiles, 2 textures, 0 doors\n"
         "mod: 1 levels, 1 converted into out, 0 not converted; 0 errors, 0 warnings\n",
         0},
        {"warning", {"e1/map01.qmt", "levels/warn.qmt"}, {"-q", "mod", "out"}, warnLine, 1},
        {"error", {"levels/broken.qmt"}, {"-q", "mod", "out"}, brokenLine, 2},
        // --root names the folder for every level: e1's textures are not found from the top.
        {"root", {"levels/yard.qmt"}, {"--root", "mod", "-q", "mod/levels", "out"}, "", 0},
    };
    for (const Row &row : rows) {
        const ModFolder w;
        for (const Level &l : converted)
            if (std::find(row.keep.begin(), row.keep.end(), l.level) == row.keep.end())
                fs::remove(w.path("mod/") + l.level);
        if (std::find(row.keep.begin(), row.keep.end(), "levels/broken.qmt") == row.keep.end())
            fs::remove(w.path("mod/levels/broken.qmt"));
        const RunResult r = w.run(row.args);
        EXPECT_EQ(r.out, row.out) << row.name;
        EXPECT_EQ(r.err, "") << row.name;
        EXPECT_EQ(r.status, row.status) << row.name;
    }
}

TEST(Zarnport, ForceConvertsALevelWithErrorsAndSaysHowTheConverterStops)
{
    const ModFolder w;
    fs::remove_all(w.path("mod/e1"));
    fs::remove_all(w.path("mod/e2"));
    const RunResult r = w.run({"--force", "mod", "out"});
    EXPECT_EQ(r.status, 2);
    // The converter stops where the check said it would, with its own message.
    EXPECT_EQ(r.err,
              "zarnport: mod/levels/broken.qmt:48: tile 9: expected an integer for the kind, "
              "found \"oops\"\n");
    EXPECT_FALSE(pathExists(w.path("out/levels/broken")));
    EXPECT_NE(r.out.find(brokenLine), std::string::npos) << r.out;
}

TEST(Zarnport, RefusesToReplaceAFileThatIsNoMap)
{
    const ModFolder w;
    fs::create_directories(w.path("out/levels"));
    writeFile(w.path("out/levels/warn"), "my notes\n");
    const RunResult r = w.run({"-q", "mod", "out"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "zarnport: out/levels/warn: exists and is not a map (it does not start with "
                     "\"MAP\" and byte 1); remove it first to replace it\n");
    EXPECT_EQ(readFile(w.path("out/levels/warn")), "my notes\n");
    // The converter refuses it with the same words.
    RunOptions o;
    o.cwd = w.path("mod");
    const RunResult c = runProgram(CONVERT, {"levels/warn.qmt", "../out/levels/warn"}, o);
    EXPECT_EQ(c.err, "zarn2vokk: ../out/levels/warn: exists and is not a map (it does not start "
                     "with \"MAP\" and byte 1); remove it first to replace it\n");
    // The other levels are converted all the same.
    EXPECT_TRUE(pathExists(w.path("out/levels/yard")));
}

TEST(Zarnport, JsonHoldsEachLevelsCheckAndConversion)
{
    const ModFolder w;
    fs::remove_all(w.path("mod/e2"));
    fs::remove_all(w.path("mod/levels"));
    writeFile(w.path("mod/e1/bad.qmt"), readFile(MOD + "/levels/broken.qmt"));
    const RunResult r = w.run({"--format=json", "mod", "out"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out,
              "{\"levels\": [{\"level\": \"mod/e1/bad.qmt\", \"status\": 1, \"failures\": [],\n"
              " \"summary\": {\"errors\": 1, \"warnings\": 0, \"tiles\": 9, \"textures\": 2, "
              "\"doors\": null, \"readWhole\": false, \"stopLine\": 48},\n"
              " \"findings\": [\n"
              "  {\"line\": 48, \"severity\": \"error\", \"code\": \"read-stopped\", \"tile\": "
              "{\"index\": 9, \"firstLine\": 48, \"lastLine\": 51}, \"values\": {\"lines\": 1}, "
              "\"related\": [], \"message\": \"tile 9: expected an integer for the kind, found "
              "\\\"oops\\\"; this line after the last complete tile record is not a tile record: "
              "remove it\"}\n"
              " ],\n"
              // Its texture names start with textures\, found from the top only.
              " \"conversion\": {\"root\": \"mod\", \"converted\": false, \"forced\": false, "
              "\"map\": null, \"picture\": null, \"failures\": []}},\n"
              "{\"level\": \"mod/e1/map01.qmt\", \"status\": 0, \"failures\": [],\n"
              " \"summary\": {\"errors\": 0, \"warnings\": 0, \"tiles\": 9, \"textures\": 2, "
              "\"doors\": 0, \"readWhole\": true, \"stopLine\": null},\n"
              " \"findings\": [],\n"
              " \"conversion\": {\"root\": \"mod/e1\", \"converted\": true, \"forced\": false, "
              "\"map\": \"out/e1/map01\", \"picture\": null, \"failures\": []}}],\n"
              " \"run\": {\"levels\": 2, \"converted\": 1, \"notConverted\": 1, \"errors\": 1, "
              "\"warnings\": 0, \"status\": 2}}\n");
}

TEST(Zarnport, CommandLine)
{
    const std::string tryHelp = "Try 'zarnport --help' for more information.\n";
    struct Row {
        std::vector<std::string> args;
        std::string err;
        int status;
    };
    const Row rows[] = {
        {{"-x", "mod", "out"}, "zarnport: unknown option -x\n" + tryHelp, 2},
        {{"mod"}, "zarnport: give MODDIR and OUTDIR\n" + tryHelp, 2},
        {{"mod", "out", "more"}, "zarnport: extra operand \"more\"\n" + tryHelp, 2},
        {{"mod", ""}, "zarnport: empty file name\n" + tryHelp, 2},
        {{"-j", "0", "mod", "out"},
         "zarnport: option -j needs a number of levels from 1, not \"0\"\n" + tryHelp,
         2},
        {{"--jobs=x", "mod", "out"},
         "zarnport: option --jobs needs a number of levels from 1, not \"x\"\n" + tryHelp,
         2},
        {{"mod", "out", "-j"},
         "zarnport: option -j needs a number of levels from 1\n" + tryHelp,
         2},
        {{"--format=xml", "mod", "out"},
         "zarnport: option --format needs text or json, not \"xml\"\n" + tryHelp,
         2},
        {{"--pictures", "gif", "mod", "out"},
         "zarnport: option --pictures needs png or svg, not \"gif\"\n" + tryHelp,
         2},
        {{"--root=", "mod", "out"},
         "zarnport: option --root needs a folder, not \"\"\n" + tryHelp,
         2},
        {{"nothere", "out"}, "zarnport: nothere: No such file or directory\n", 2},
        {{"mod/textures", "out"}, "zarnport: mod/textures: no level (*.qmt) found\n", 2},
        {{"--root", "nothere", "mod", "out"}, "zarnport: nothere: No such file or directory\n", 2},
        {{"mod", "mod/levels/yard.qmt"}, "zarnport: mod/levels/yard.qmt: Not a directory\n", 2},
    };
    for (const Row &row : rows) {
        const ModFolder w;
        const RunResult r = w.run(row.args);
        EXPECT_EQ(r.err, row.err) << row.args[0];
        EXPECT_EQ(r.out, "") << row.args[0];
        EXPECT_EQ(r.status, row.status) << row.args[0];
    }
    const ModFolder w;
    const RunResult help = w.run({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("Usage: zarnport [OPTION]... MODDIR OUTDIR\n", 0), 0u);
    const RunResult version = w.run({"-v"});
    EXPECT_EQ(version.out, "zarnport " Z2V_VERSION "\n");
}

// Levels whose files would be in each other's way (x.qmt's picture x.png is
// x.png.qmt's map; e1.qmt's map e1 is the folder of e1/map01.qmt's map;
// f/a.qmt and f/a.QMT have one map): the
// first in byte order keeps its files, the other is not converted, the same
// however many run at once.
TEST(Zarnport, LevelsInEachOthersWayKeepTheFirst)
{
    const WorkFolder w(PORT);
    fs::create_directories(w.path("mod/e1"));
    fs::create_directories(w.path("mod/f"));
    fs::copy(Z2V_EXAMPLES "/mod/textures", w.path("mod/textures"));
    fs::copy(Z2V_EXAMPLES "/mod/textures", w.path("mod/f/textures"));
    for (const char *level : {"x.qmt", "x.png.qmt", "e1.qmt", "e1/map01.qmt", "f/a.qmt", "f/a.QMT"})
        fs::copy(Z2V_EXAMPLES "/mod/levels/yard.qmt", w.path("mod/") + level);
    const std::string summary = ": 0 errors, 0 warnings; 9 tiles, 2 textures, 0 doors\n";
    for (const char *jobs : {"1", "8"}) {
        SCOPED_TRACE(jobs);
        const std::string out = std::string("o") + jobs;
        const RunResult r = w.run({"-j", jobs, "--pictures", "png", "mod", out});
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "mod/e1.qmt" + summary +
                             "mod/f/a.QMT: textures taken from mod/f\nmod/f/a.QMT" + summary +
                             "mod/x.png.qmt" + summary + "mod: 6 levels, 3 converted into " + out +
                             ", 3 not converted; 0 errors, 0 warnings\n");
        EXPECT_EQ(
            r.err,
            "zarnport: mod/e1/map01.qmt: its map " + out +
                "/e1/map01 or its picture is in the way of the files of mod/e1.qmt: not converted\n"
                "zarnport: mod/f/a.qmt: its map " +
                out +
                "/f/a is the map of mod/f/a.QMT: not converted\n"
                "zarnport: mod/x.qmt: its map " +
                out +
                "/x or its picture is in the way of the files of mod/x.png.qmt: not converted\n");
        EXPECT_TRUE(fs::is_regular_file(w.path(out + "/e1")));
        EXPECT_TRUE(fs::is_regular_file(w.path(out + "/x.png.png")));
        EXPECT_EQ(readFile(w.path(out + "/x.png")).substr(0, 4), "MAP\x01");
    }
}

// Two folders that find as many of a level's textures: the nearer one, the
// level's own, is taken.
TEST(Zarnport, ATieGoesToTheFolderNearestTheLevel)
{
    const WorkFolder w(PORT);
    fs::create_directories(w.path("mod/levels"));
    writeFile(w.path("mod/levels/l.qmt"),
              "L\nd\n64\n64\n*NO_MUSIC\n*NO_BACKGROUND\n2\nt.png\n39\n0\n8\n8\n");
    for (const char *image : {"mod/t.png", "mod/levels/t.png"})
        fs::copy_file(Z2V_EXAMPLES "/mod/textures/floor.png", w.path(image));
    const RunResult r = w.run({"mod", "out"});
    EXPECT_EQ(r.out,
              "mod/levels/l.qmt: textures taken from mod/levels\n"
              "mod/levels/l.qmt: 0 errors, 0 warnings; 1 tiles, 1 textures, 0 doors\n"
              "mod: 1 levels, 1 converted into out, 0 not converted; 0 errors, 0 warnings\n");
    EXPECT_EQ(r.status, 0) << r.err;
}

// A small generated level: walls in a row, a spawn point, and by SEED an
// unknown kind (a warning) or a line after the last record (an error).
std::string generatedLevel(unsigned seed)
{
    std::string s =
        "Level " + std::to_string(seed) + "\nGenerated\n640\n480\n*NO_MUSIC\n*NO_BACKGROUND\n3\n";
    s += seed % 3 == 0 ? "floor.png\nbrick.png\n" : "textures\\floor.png\ntextures\\brick.png\n";
    for (unsigned i = 0; i < 5 + seed % 7; ++i)
        s += "0\n" + std::to_string(1 + (seed + i) % 2) + "\n" + std::to_string(32 * i) + "\n" +
             std::to_string(16 * (seed % 5)) + "\n";
    s += "39\n0\n100\n100\n";
    if (seed % 11 == 0)
        s += "112\n1\n0\n0\n";
    if (seed % 13 == 0)
        s += "oops\n";
    return s;
}

TEST(Zarnport, ManyLevelsAtOnceGiveWhatOneAtATimeGives)
{
    const WorkFolder w(PORT);
    fs::create_directories(w.path("mod/textures"));
    fs::copy(MOD + "/textures", w.path("mod/textures"), fs::copy_options::recursive);
    for (unsigned i = 0; i < 300; ++i) {
        const std::string folder =
            w.path("mod/ep" + std::to_string(i % 7) + "/part" + std::to_string(i % 3));
        fs::create_directories(folder);
        if (i % 3 == 0)
            fs::copy(MOD + "/textures", folder, fs::copy_options::skip_existing);
        writeFile(folder + "/level" + std::to_string(i) + (i % 4 == 0 ? ".QMT" : ".qmt"),
                  generatedLevel(i));
    }
    fs::create_directories(w.path("one"));
    fs::create_directories(w.path("many"));
    fs::create_symlink("../mod", w.path("one/mod"));
    fs::create_symlink("../mod", w.path("many/mod"));
    RunOptions one, many;
    one.cwd = w.path("one");
    many.cwd = w.path("many");
    for (const char *format : {"--format=text", "--format=json"}) {
        const RunResult serial = runProgram(PORT, {"-j", "1", format, "mod", "out"}, one);
        const RunResult parallel = runProgram(PORT, {"-j", "8", format, "mod", "out"}, many);
        EXPECT_EQ(serial.status, 2);
        EXPECT_EQ(parallel.status, serial.status);
        EXPECT_EQ(parallel.out, serial.out);
        EXPECT_EQ(parallel.err, serial.err);
        EXPECT_EQ(serial.err, "");
    }
    size_t maps = 0;
    for (const auto &e : fs::recursive_directory_iterator(w.path("one/out"))) {
        if (!e.is_regular_file())
            continue;
        const std::string rel = fs::relative(e.path(), w.path("one/out")).string();
        EXPECT_EQ(readFile(w.path("many/out/") + rel), readFile(e.path().string())) << rel;
        ++maps;
    }
    EXPECT_EQ(maps, 300u - 300u / 13 - 1);  // the levels with errors, 0 among them, have no map
}

}  // namespace

namespace {

TEST(Zarnport, PicturesAreWhatVokkrenderDrawsFromTheLevelsTextureFolder)
{
    for (const std::string kind : {"png", "svg"}) {
        const ModFolder w;
        const RunResult r = w.run({"-q", "--pictures", kind, "mod", "out"});
        EXPECT_EQ(r.status, 2);  // the level with an error
        EXPECT_EQ(r.err, "");
        for (const Level &l : converted) {
            const std::string root =
                std::string(l.root) == "." ? "mod" : "mod/" + std::string(l.root);
            const std::string picture = w.path("expected.") + kind;
            const RunResult drawn = runProgram(
                Z2V_RENDER, {"--textures", w.path(root), w.path("out/") + l.map, picture});
            EXPECT_EQ(drawn.status, 0) << drawn.err;
            bool ok = false;
            EXPECT_EQ(readFile(w.path("out/") + l.map + "." + kind, &ok), readFile(picture))
                << l.map;
            EXPECT_TRUE(ok) << l.map << "." << kind;
        }
        EXPECT_FALSE(pathExists(w.path("out/levels/broken.") + kind));
    }
}

}  // namespace

namespace {

// Standard error on a terminal (through script(1)): one line, redrawn as
// levels start and end, cleared at the end; nothing with -q.
TEST(Zarnport, ProgressOnlyOnATerminal)
{
    if (!pathExists("/usr/bin/script"))
        GTEST_SKIP() << "no script(1) to give the run a terminal";
    const ModFolder w;
    const char *names[] = {"e1/map01.qmt",      "e2/map01.qmt",    "e2/sub/deep.QMT",
                           "levels/broken.qmt", "levels/hall.qmt", "levels/warn.qmt",
                           "levels/yard.qmt"};
    std::string expected;
    const std::string clear = "\r\x1b[K";
    for (size_t i = 0; i < 7; ++i) {
        expected += clear + "[" + std::to_string(i) + "/7] mod/" + names[i] + clear;
        if (i + 1 < 7)
            expected += clear + "[" + std::to_string(i + 1) + "/7] mod/" + names[i];
    }
    RunOptions o;
    o.cwd = w.dir;
    for (const std::string quiet : {"", "-q "}) {
        const RunResult r = runProgram(
            "/usr/bin/script",
            {"-q", "-e", "-c", PORT + " -j 1 " + quiet + "mod out >/dev/null", "/dev/null"}, o);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, quiet.empty() ? expected : "");
    }
}

}  // namespace

// --report through a copy of the program in a folder laid out as an
// installation: bin/zarnport, with or without share/zarn2vokk/zarn2vokk.html.
TEST(Zarnport, ReportIsThePageWithTheModInsideOrAWarning)
{
    const WorkFolder w(PORT);
    const std::string level = "L\nd\n64\n64\n*NO_MUSIC\n*NO_BACKGROUND\n3\nimg\\t.png\nimg/t.png\n";
    fs::create_directories(w.path("mod/img"));
    writeFile(w.path("mod/a.qmt"), level);
    writeFile(w.path("mod/img/t.png"), "not a png\n");
    fs::create_directories(w.path("inst/bin"));
    const std::string port = w.path("inst/bin/zarnport");
    fs::copy_file(PORT, port);
    fs::permissions(port, fs::perms::owner_all);
    RunOptions here;
    here.cwd = w.dir;
    const RunResult plain = runProgram(port, {"-q", "mod", "out"}, here);

    // No page: one warning, the run as it is without --report.
    const RunResult none = runProgram(port, {"-q", "--report", "mod", "out"}, here);
    EXPECT_EQ(none.err, plain.err +
                            "zarnport: warning: no browser page (zarn2vokk.html) installed beside "
                            "zarnport: no report written\n");
    EXPECT_EQ(none.status, plain.status);
    EXPECT_EQ(none.out, plain.out);
    EXPECT_FALSE(pathExists(w.path("out/report.html")));

    // The page with the level and its texture (named twice, held once),
    // names and bytes in base64, right after <body>.
    fs::create_directories(w.path("inst/share/zarn2vokk"));
    writeFile(w.path("inst/share/zarn2vokk/zarn2vokk.html"),
              "<!DOCTYPE html>\n<html><head></head><body>\n<p>page</p>\n</body></html>\n");
    const std::string report =
        "<!DOCTYPE html>\n<html><head></head><body>\n"
        "<script type=\"application/json\" id=\"preload\">{\"files\":["
        "{\"path\":\"bW9kL2EucW10\",\"data\":"
        "\"TApkCjY0CjY0CipOT19NVVNJQwoqTk9fQkFDS0dST1VORAozCmltZ1x0LnBuZwppbWcvdC5wbmcK\"},"
        "{\"path\":\"bW9kL2ltZy90LnBuZw==\",\"data\":\"bm90IGEgcG5nCg==\"}]}</script>\n"
        "<p>page</p>\n</body></html>\n";
    const struct {
        const char *before;  // report.html before the run; nullptr: none
        bool replaced;
    } cases[] = {{nullptr, true},
                 {"", true},
                 {"<!DOCTYPE html>\n<script type=\"application/json\" id=\"preload\">", true},
                 {"<!DOCTYPE html>\n<p>my page</p>\n", false}};
    for (const auto &c : cases) {
        fs::remove(w.path("out/report.html"));
        if (c.before != nullptr)
            writeFile(w.path("out/report.html"), c.before);
        const RunResult r = runProgram(port, {"-q", "--report", "mod", "out"}, here);
        const std::string shown = c.before == nullptr ? "none" : c.before;
        EXPECT_EQ(r.out, plain.out) << shown;
        if (c.replaced) {
            EXPECT_EQ(r.err, plain.err) << shown;
            EXPECT_EQ(r.status, plain.status) << shown;
            EXPECT_EQ(readFile(w.path("out/report.html")), report) << shown;
        } else {
            EXPECT_EQ(r.err,
                      plain.err +
                          "zarnport: out/report.html: exists and is not a report; not replaced\n");
            EXPECT_EQ(r.status, 2);
            EXPECT_EQ(readFile(w.path("out/report.html")), c.before);
        }
    }
    // From inside the mod, as ".": the names after the folder's own name,
    // the textures under the level's texture folder.
    RunOptions inside;
    inside.cwd = w.path("mod");
    fs::create_directories(w.path("mod/sub"));
    fs::rename(w.path("mod/a.qmt"), w.path("mod/sub/a.qmt"));
    fs::rename(w.path("mod/img"), w.path("mod/sub/img"));
    const RunResult dot = runProgram(port, {"-q", "--report", ".", "../dot"}, inside);
    EXPECT_EQ(dot.err, "");
    std::string moved = report;
    for (const auto &[from, to] :
         {std::pair<std::string, std::string>{"bW9kL2EucW10", "bW9kL3N1Yi9hLnFtdA=="},
          {"bW9kL2ltZy90LnBuZw==", "bW9kL3N1Yi9pbWcvdC5wbmc="}})
        moved.replace(moved.find(from), from.size(), to);
    EXPECT_EQ(readFile(w.path("dot/report.html")), moved);

    // A link in the mod to a file outside it: the level is ported, but the
    // report, which is meant to be passed on, holds neither the linked
    // texture nor the linked level.
    writeFile(w.path("secret"), "SECRET-KEY-123\n");
    fs::remove(w.path("mod/sub/img/t.png"));
    fs::create_symlink("../../../secret", w.path("mod/sub/img/t.png"));
    writeFile(w.path("secret.qmt"), level);
    fs::create_symlink("../../secret.qmt", w.path("mod/sub/b.qmt"));
    const RunResult linked = runProgram(port, {"-q", "--report", "mod", "linked"}, here);
    EXPECT_TRUE(pathExists(w.path("linked/sub/b"))) << linked.err;
    const std::string got = readFile(w.path("linked/report.html"));
    EXPECT_NE(got.find("bW9kL3N1Yi9hLnFtdA=="), std::string::npos);      // mod/sub/a.qmt
    EXPECT_EQ(got.find("bW9kL3N1Yi9iLnFtdA=="), std::string::npos);      // mod/sub/b.qmt
    EXPECT_EQ(got.find("bW9kL3N1Yi9pbWcvdC5wbmc="), std::string::npos);  // mod/sub/img/t.png
    EXPECT_EQ(got.find("U0VDUkVU"), std::string::npos);                  // SECRET
}
