// Texture measurement and the tile warnings, through the built program.
#include <gtest/gtest.h>

#include <algorithm>
#include <dlfcn.h>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "support/run.h"

namespace {

const std::string BIN = Z2V_BIN;
const std::string IMAGES = Z2V_FIXTURES "/images";

// A working folder that sees the test images as img/, removed at the end.
struct ImageCwd : WorkFolder {
    ImageCwd() : WorkFolder(BIN) { std::filesystem::create_directory_symlink(IMAGES, path("img")); }
};

// What the image library says about a path that fails to load, asked of the
// same library the program uses, from the program's working directory.
std::string LOADERROR(const std::string &CWD, const std::string &PATH)
{
    void *LIB = dlopen("libSDL_image-1.2.so.0", RTLD_NOW);
    if (LIB == nullptr) {
        ADD_FAILURE() << "cannot open the image library: " << dlerror();
        return "";
    }
    auto LOAD = reinterpret_cast<void *(*)(const char *)>(dlsym(LIB, "IMG_Load"));
    auto FREE = reinterpret_cast<void (*)(void *)>(dlsym(LIB, "SDL_FreeSurface"));
    auto ERROR = reinterpret_cast<const char *(*)()>(dlsym(LIB, "SDL_GetError"));
    if (LOAD == nullptr || FREE == nullptr || ERROR == nullptr) {
        ADD_FAILURE() << "the image library lacks IMG_Load, SDL_FreeSurface or SDL_GetError";
        return "";
    }
    const std::string HERE = std::filesystem::current_path();
    std::filesystem::current_path(CWD);
    void *S = LOAD(PATH.c_str());
    std::string E = ERROR();
    std::filesystem::current_path(HERE);
    if (S != nullptr) {
        FREE(S);
        ADD_FAILURE() << PATH << " was expected not to load";
    }
    return E;
}

// Six textures (two load, four do not) and tiles that the analysis reports.
const std::string LEVEL = "Warnings\n"
                          "\n"
                          "320\n"
                          "240\n"
                          "*NO_MUSIC\n"
                          "*NO_BACKGROUND\n"
                          "7\n"
                          "img/wall32x16.png\n"      // line 8
                          "img\\walls\\brick.png\n"  // loads as img/walls/brick.png
                          "img\\missing.png\n"
                          "img/truncated.png\n"
                          "\n"                                 // an empty name
                          "img\\folder.png\n"                  // line 13
                          "0\n1\n0\n0\n"                       // tile 0, line 14: a wall
                          "0\n9\n32\n0\n"                      // tile 1, line 18: no texture 9
                          "60\n0\n0\n0\n"                      // tile 2, line 22: no kind 60
                          "7\n99\n0\n100\n"                    // tile 3, line 26: a lift needs none
                          "45\n2\n0\n0\n1\n1\n0\n0\n16\n16\n"  // tile 4, line 30: timed door
                          "1\n-3\n0\n200\n";                   // tile 5, line 40: no texture -3

TEST(AnalysisE2E, WarningsInListOrder)
{
    ImageCwd C;
    writeFile(C.dir + "/level.qmt", LEVEL);
    const RunResult R = C.run({"level.qmt"});
    ASSERT_EQ(R.status, 0) << R.out << R.err;

    std::string EXPECTED;
    for (const char *P : {"img/missing.png", "img/truncated.png", ""})
        EXPECTED +=
            std::string("warning: texture ") + P + " not loaded: " + LOADERROR(C.dir, P) + "\n";
    EXPECTED += "warning: texture img/folder.png not loaded: not a regular file\n";
    EXPECTED += "warning: tile 1 (line 18): texture index 9 names no texture of the level, "
                "so its panel is hidden (the built-in 16x16 entry 0)\n"
                "warning: tile 2 (line 22): unknown kind 60, left out of the map\n"
                "warning: tile 5 (line 40): texture index -3 names no texture of the level, "
                "so its panel is hidden (the built-in 16x16 entry 0)\n";
    ASSERT_EQ(R.out.substr(0, EXPECTED.size()), EXPECTED);

    // What follows are the conversion's progress lines only.
    const std::string REST = R.out.substr(EXPECTED.size());
    EXPECT_EQ(REST.rfind("magic...\n", 0), 0u) << REST;
    EXPECT_EQ(REST.find("warning"), std::string::npos) << REST;
    const std::string MAP = readFile(C.dir + "/MAP01");
    EXPECT_EQ(MAP.substr(0, 4), std::string("MAP\x01", 4));
    if (const std::string DUMP = Z2V_DUMP; !DUMP.empty()) {
        const RunResult V = runProgram(DUMP, {C.dir + "/MAP01"});
        EXPECT_EQ(V.status, 0) << V.err;
    }
    // The PNG decoder reports the broken file on standard error by itself;
    // nothing else may appear there.
    size_t B = 0;
    while (B < R.err.size()) {
        const size_t E = R.err.find('\n', B);
        const std::string LINE = R.err.substr(B, E == std::string::npos ? E : E - B);
        EXPECT_EQ(LINE.rfind("libpng ", 0), 0u) << LINE;
        B = E == std::string::npos ? R.err.size() : E + 1;
    }
}

// Listing reads the level but measures nothing: no image is loaded, so no
// texture fails and no tile is reported, and no file is created.
TEST(AnalysisE2E, ListingLoadsNoImage)
{
    ImageCwd C;
    writeFile(C.dir + "/level.qmt", LEVEL);
    const std::vector<std::string> BEFORE = C.list();
    const RunResult R = C.run({"-l", "level.qmt"});
    EXPECT_EQ(R.status, 0);
    EXPECT_EQ(R.out, "img/wall32x16.png\n"
                     "img/walls/brick.png\n"
                     "img/missing.png\n"
                     "img/truncated.png\n"
                     "\n"
                     "img/folder.png\n");
    EXPECT_EQ(R.err, "");
    EXPECT_EQ(C.list(), BEFORE);
}

}  // namespace
