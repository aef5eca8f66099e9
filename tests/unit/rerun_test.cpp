// Several conversions in one process, through the library entry: nothing of
// one conversion reaches the next, so every level converted in a process,
// in whatever order, gives the same map and the same console lines as a
// fresh process of the converter that converts only it.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/entry.h"
#include "files/levelfile.h"
#include "image/imagefile.h"
#include "support/run.h"

using namespace zarn2vokk;

namespace {

namespace fs = std::filesystem;

struct Conversion {
    std::string out;  // the console lines
    std::string map;
};

// Levels with timed doors (timer columns), switch walls (cells), door and
// damage lookups and plain records, taken from the golden cases.
const char *const CASES[] = {"trigger_timed_doors", "trigger_doors_switch_walls", "trigger_damage",
                             "map_items", "trigger_extenders"};

// The working folder a golden case runs in: the level, and the images as img/.
std::string caseFolder(const std::string &ROOT, const std::string &CASE)
{
    const std::string W = ROOT + "/" + CASE;
    fs::create_directory(W);
    fs::copy_file(std::string(Z2V_CASES) + "/" + CASE + "/level.qmt", W + "/level.qmt");
    fs::create_directory_symlink(std::string(Z2V_FIXTURES) + "/images", W + "/img");
    return W;
}

// The level of folder W converted in this process, its textures found from
// W as the converter finds them from its working folder.
Conversion inProcess(const std::string &W)
{
    const fs::path back = fs::current_path();
    fs::current_path(W);
    Conversion c;
    {
        LevelFile level("level.qmt");
        MemorySink map;
        TextureFiles textures;
        ConvertOptions options;
        options.levelName = "level.qmt";
        const ConvertResult r =
            convertLevel(level, textures.sizer(), options, map,
                         {[&c](std::string_view line) { c.out += std::string(line) + "\n"; }, {}});
        EXPECT_TRUE(r.ok) << W << ": " << failureText(r.failure);
        c.map = map.bytes();
    }
    fs::current_path(back);
    return c;
}

TEST(Rerun, EveryLevelConvertsAsInAFreshProcess)
{
    const std::string ROOT = makeTempDir();
    std::vector<Conversion> FRESH;
    std::vector<std::string> FOLDERS;
    for (const char *CASE : CASES) {
        const std::string W = caseFolder(ROOT, CASE);
        FOLDERS.push_back(W);
        const RunResult R = runProgram(Z2V_BIN, {"level.qmt", "fresh.map"}, {W, -1});
        ASSERT_EQ(R.status, 0) << CASE << ": " << R.err;
        FRESH.push_back({R.out, readFile(W + "/fresh.map")});
        ASSERT_FALSE(FRESH.back().map.empty()) << CASE;
    }
    // Every level in this process, in list order and then backwards, so that
    // each level follows another one in one of the rounds.
    const size_t N = FOLDERS.size();
    for (int ROUND = 0; ROUND < 2; ++ROUND)
        for (size_t K = 0; K < N; ++K) {
            const size_t I = ROUND == 0 ? K : N - 1 - K;
            const Conversion C = inProcess(FOLDERS[I]);
            EXPECT_EQ(C.out, FRESH[I].out) << CASES[I] << ", round " << ROUND;
            EXPECT_TRUE(C.map == FRESH[I].map) << CASES[I] << ", round " << ROUND;
        }
    removeTree(ROOT);
}

}  // namespace
