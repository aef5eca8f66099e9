// The bundled example level converts to its committed map, byte for byte,
// run from its own folder the way scripts/example.sh runs it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/run.h"

namespace {

const std::string BIN = Z2V_BIN;
const std::string DUMP = Z2V_DUMP;
const std::string HALLDIR = Z2V_EXAMPLES "/hall";

TEST(Example, HallConvertsToItsExpectedMap)
{
    const WorkFolder T;
    const std::string OUT = T.dir + "/HALL";
    const RunResult R = runProgram(BIN, {"hall.qmt", OUT}, {HALLDIR, -1});
    EXPECT_EQ(R.status, 0) << R.err;
    EXPECT_EQ(R.err, "");
    // No "warning: texture" line: every image the level names is in the folder.
    EXPECT_EQ(R.out, readFile(HALLDIR + "/expected.out"));
    bool WROTE = false;
    const std::string MAP = readFile(OUT, &WROTE);
    ASSERT_TRUE(WROTE);
    const std::string EXPECTED = readFile(HALLDIR + "/expected.map");
    ASSERT_EQ(EXPECTED.size(), 3045u);
    EXPECT_TRUE(MAP == EXPECTED) << "the map differs from examples/hall/expected.map";
}

TEST(Example, HallListsTexturesThatItsFolderHolds)
{
    const RunResult R = runProgram(BIN, {"-l", "hall.qmt"}, {HALLDIR, -1});
    EXPECT_EQ(R.status, 0) << R.err;
    EXPECT_EQ(R.out, "walls/floor.png\nwalls/brick.png\nwalls/door.png\nwalls/block.png\n");
    for (const char *F : {"floor", "brick", "door", "block"})
        EXPECT_TRUE(pathExists(HALLDIR + "/walls/" + F + ".png")) << F;
}

TEST(Example, HallExpectedMapPassesTheInspector)
{
    if (DUMP.empty())
        GTEST_SKIP() << "no vokkdump in this build";
    const RunResult R = runProgram(DUMP, {HALLDIR + "/expected.map"});
    EXPECT_EQ(R.status, 0) << R.err;
    EXPECT_EQ(R.err, "");
    // The committed listing is the map's readable form; it must stay in step.
    EXPECT_EQ(R.out, readFile(HALLDIR + "/expected.txt"));
}

}  // namespace
