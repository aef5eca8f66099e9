// Several conversions in one process: each pass sets its own state back when
// it starts, so the second level converted in a process gives the same map
// and the same console lines as a fresh process that converts only it.
// The test support first: its parameter names are also level globals.
#include "support/run.h"
#include "common/failure.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "analysis/textures.h"
#include "convert/writemap.h"
#include "level/level.h"
#include "level/reader.h"

namespace {

namespace fs = std::filesystem;

struct Converted {
    std::string out;
    std::string MAP;
};

// Levels with timed doors (timer columns), switch walls (cells), door and
// damage lookups and plain records, taken from the golden cases.
const char *const CASES[] = {"trigger_timed_doors", "trigger_doors_switch_walls",
                             "trigger_damage", "map_items", "trigger_extenders"};

// The working folder a golden case runs in: the level, and the images as img/.
std::string caseFolder(const std::string &ROOT, const std::string &CASE)
{
    const std::string W = ROOT + "/" + CASE;
    fs::create_directory(W);
    fs::copy_file(std::string(Z2V_CASES) + "/" + CASE + "/level.qmt", W + "/level.qmt");
    fs::create_directory_symlink(std::string(Z2V_FIXTURES) + "/images", W + "/img");
    return W;
}

Converted inProcess(const std::string &W)
{
    const fs::path BACK = fs::current_path();
    fs::current_path(W);
    testing::internal::CaptureStdout();
    INPUTFILE = "level.qmt";
    OUTPUTFILE = "inprocess.map";
    try {
        READMAP(INPUTFILE);
        ANALYSE();
        WRITEMAP(OUTPUTFILE);
    } catch (const RunError &E) {
        ADD_FAILURE() << W << ": " << E.what();
    }
    std::fflush(stdout);
    Converted C{testing::internal::GetCapturedStdout(), readFile("inprocess.map")};
    fs::current_path(BACK);
    return C;
}

TEST(Rerun, EveryLevelConvertsAsInAFreshProcess)
{
    const std::string ROOT = makeTempDir();
    std::vector<Converted> FRESH;
    std::vector<std::string> FOLDERS;
    for (const char *CASE : CASES) {
        const std::string W = caseFolder(ROOT, CASE);
        FOLDERS.push_back(W);
        const RunResult R = runProgram(Z2V_BIN, {"level.qmt", "fresh.map"}, {W, -1});
        ASSERT_EQ(R.status, 0) << CASE << ": " << R.err;
        FRESH.push_back({R.out, readFile(W + "/fresh.map")});
        ASSERT_FALSE(FRESH.back().MAP.empty()) << CASE;
    }
    // Every level twice, one after the other, all in this process.
    for (int ROUND = 0; ROUND < 2; ++ROUND)
        for (size_t I = 0; I < FOLDERS.size(); ++I) {
            const Converted C = inProcess(FOLDERS[I]);
            EXPECT_EQ(C.out, FRESH[I].out) << CASES[I] << ", round " << ROUND;
            EXPECT_TRUE(C.MAP == FRESH[I].MAP) << CASES[I] << ", round " << ROUND;
        }
    removeTree(ROOT);
}

} // namespace
