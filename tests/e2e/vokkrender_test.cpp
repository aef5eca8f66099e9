// vokkrender end to end: pictures of the bundled example's map and of golden
// cases, checked by decoded pixels at chosen points (never by PNG bytes,
// which change between library versions); the SVG rendered by headless
// Chromium and checked at the same points, hover included; damaged maps,
// the pixel limit and the command line.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <png.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "support/browser.h"
#include "support/run.h"
#include "version.h"

namespace {

const std::string RENDER = Z2V_RENDER;
const std::string HALL = std::string(Z2V_EXAMPLES) + "/hall";
const std::string CASES = Z2V_CASES;

// Colours the pictures promise: documented in the README's legend.
const Rgb BACKGROUND{24, 24, 32}, MAPAREA{48, 48, 56}, WALL{128, 128, 128}, HATCH{0, 0, 0},
    DOOR{224, 128, 32}, WATER{48, 96, 255}, LIFT{200, 96, 200}, DOORTRIGGER{255, 160, 0},
    DOORLINK{255, 160, 0}, MEDKIT{255, 64, 64}, OTHER{255, 0, 255}, RIM{16, 16, 16},
    ARROW{255, 255, 255}, BROKEN{255, 0, 0}, SHOTGUN{255, 220, 0}, REDTEAM{255, 32, 32};
constexpr int TINT = 112, TRIGGERFILL = 64, HIDDENFILL = 96;

// The texel of a texture image.
Rgb texel(const std::string &image, int x, int y) { return decodePng(image).at(x, y); }

struct Point {
    const char *what;
    int64_t x, y;  // map coordinates
    Rgb expected;
};

// The example at scale 1: the picture starts 8 pixels left of the map and 8
// above the timed door's machinery at Y -80.
constexpr int64_t HALLX = 8, HALLY = 88;

std::vector<Point> hallPoints()
{
    const Rgb door = texel(HALL + "/walls/door.png", 1, 1);
    return {
        {"background outside the map", -4, 130, BACKGROUND},
        {"the map's own area", 150, 20, MAPAREA},
        {"a wall's texture (panel 6, brick)", 5, 85, texel(HALL + "/walls/brick.png", 5, 5)},
        {"a door's tint over its texture (panel 8)", 67, 83, over(DOOR, TINT, door)},
        {"a door's outline in the door colour (panel 8)", 65, 100, DOOR},
        {"the medkit's marker (item 0)", 56, 104, MEDKIT},
        {"a weapon's bar (item 1)", 152, 88, SHOTGUN},
        {"a red team spawn point's diamond (area 1)", 52, 98, REDTEAM},
        {"a door trigger's area (trigger 0)", 50, 84, over(DOORTRIGGER, TRIGGERFILL, MAPAREA)},
        {"the line from trigger 0 to its door", 60, 96, DOORLINK},
        {"the arrowhead at the door's centre", 69, 96, DOORLINK},
        {"beside the arrowhead", 69, 103, over(DOOR, TINT, texel(HALL + "/walls/door.png", 5, 23))},
    };
}

void expectPoints(const Picture &pic, const std::vector<Point> &points, int64_t dx, int64_t dy,
                  int tol, const std::string &who)
{
    for (const Point &p : points) {
        const Rgb got = pic.at(p.x + dx, p.y + dy);
        EXPECT_TRUE(near(got, p.expected, tol))
            << who << ": " << p.what << " at " << p.x << "," << p.y << ": " << show(got)
            << ", expected " << show(p.expected);
    }
}

TEST(Vokkrender, ExampleMapPixels)
{
    const WorkFolder t;
    const RunResult r = runProgram(RENDER, {"--textures", HALL, HALL + "/expected.map", t.path("hall.png")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const Picture pic = decodePng(t.path("hall.png"));
    EXPECT_EQ(pic.width, 192 + 16);  // the map's width and the margins
    expectPoints(pic, hallPoints(), HALLX, HALLY, 0, "PNG");
    expectPoints(pic, {{"the medkit's dark rim", 61, 104, RIM}}, HALLX, HALLY, 0, "PNG");

    // Without the images: flat colours under a hatch, and a warning each.
    const RunResult bare = runProgram(RENDER, {"--textures", t.dir, HALL + "/expected.map", t.path("bare.png")});
    EXPECT_EQ(bare.status, 0);
    EXPECT_NE(bare.err.find("vokkrender: " + HALL + "/expected.map: texture 1 " + t.dir +
                            "/walls/brick.png not loaded: Couldn't open " + t.dir + "/walls/brick.png\n"),
              std::string::npos)
        << bare.err;
    // A name's odd bytes are shown as vokkdump shows them.
    std::string odd = readFile(HALL + "/expected.map");
    const size_t floor = odd.find("floor.png");
    ASSERT_NE(floor, std::string::npos);
    odd[floor] = '\xff';
    odd[floor + 1] = '"';
    writeFile(t.path("odd.map"), odd);
    const RunResult o = runProgram(RENDER, {"--hide", "legend", "odd.map", "odd.png"}, {t.dir});
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.err.substr(0, o.err.find('\n')),
              "vokkrender: odd.map: texture 0 walls/\\xff\\\"oor.png not loaded: Couldn't open "
              "walls/\xff\"oor.png")
        << o.err;
    const Picture b = decodePng(t.path("bare.png"));
    expectPoints(b,
                 {{"a stripe of the hatch (panel 0)", 0, 112, HATCH},
                  {"between the stripes", 4, 112, WALL},
                  {"the door's tint over its flat colour", 67, 83, over(DOOR, TINT, DOOR)}},
                 HALLX, HALLY, 0, "PNG without images");
}

// The README shows examples/hall/hall.png: it must still be what the
// command given there draws.
TEST(Vokkrender, ReadmePictureIsCurrent)
{
    const WorkFolder t;
    const RunResult r = runProgram(RENDER, {"--scale", "3", "--textures", HALL,
                                            HALL + "/expected.map", t.path("hall.png")});
    ASSERT_EQ(r.status, 0) << r.err;
    const Picture now = decodePng(t.path("hall.png")), committed = decodePng(HALL + "/hall.png");
    EXPECT_EQ(now.width, committed.width);
    EXPECT_EQ(now.height, committed.height);
    EXPECT_TRUE(now.rgba == committed.rgba)
        << "examples/hall/hall.png is out of date: remake it with the command in README.md";
}

TEST(Vokkrender, GoldenCasePixelsAndHidingKinds)
{
    // Texture names are img\NAME: the case's images live in one folder.
    const WorkFolder t;
    ASSERT_EQ(::symlink((std::string(Z2V_FIXTURES) + "/images").c_str(), t.path("img").c_str()), 0);
    const std::string map = CASES + "/map_lifts_and_liquids/expected.map";
    const RunResult r = runProgram(RENDER, {"--textures", t.dir, map, t.path("l.png")});
    ASSERT_EQ(r.status, 0) << r.err;
    const Picture pic = decodePng(t.path("l.png"));
    const Rgb wall32 = texel(std::string(Z2V_FIXTURES) + "/images/wall32x32.png", 3, 3);
    expectPoints(pic,
                 {{"water's tint over its texture (panel 4)", 3, 67, over(WATER, TINT, wall32)},
                  {"a hidden lift (panel 0)", 8, 8, over(LIFT, HIDDENFILL, MAPAREA)},
                  {"the map's own area", 90, 30, MAPAREA}},
                 8, 8, 0, "PNG");

    // --hide panels leaves the map area bare; --hide legend drops the strip.
    const RunResult h = runProgram(RENDER, {"--hide", "panels", "--hide=legend", map, t.path("h.png")});
    ASSERT_EQ(h.status, 0) << h.err;
    const Picture hp = decodePng(t.path("h.png"));
    EXPECT_EQ(hp.height, 100 + 16);
    expectPoints(hp, {{"where panel 4 was", 3, 67, MAPAREA}}, 8, 8, 0, "--hide panels");

    // The timed doors' machinery lies above the map; --hide aux leaves it out.
    const std::string timed = CASES + "/trigger_timed_doors/expected.map";
    const RunResult a = runProgram(RENDER, {"--hide", "legend", timed, t.path("a.png")});
    const RunResult na = runProgram(RENDER, {"--hide", "legend", "--hide", "aux", timed, t.path("na.png")});
    ASSERT_EQ(a.status, 0) << a.err;
    ASSERT_EQ(na.status, 0) << na.err;
    EXPECT_EQ(decodePng(t.path("a.png")).height - decodePng(t.path("na.png")).height, 80);
}

// Panel types told apart: a lift's arrow shows its direction, a textured
// panel of no known type gets the "other" outline and tint; a door trigger
// whose panel does not exist gets a red cross and its problem reported.
TEST(Vokkrender, PanelTypesAndBrokenLinks)
{
    const WorkFolder t;
    ASSERT_EQ(::symlink((std::string(Z2V_FIXTURES) + "/images").c_str(), t.path("img").c_str()), 0);
    // Panel 0 (PANEL_LIFTUP) shown instead of hidden; panel 1 made PANEL_NONE.
    std::string lifts = readFile(CASES + "/map_lifts_and_liquids/expected.map");
    ASSERT_EQ(lifts.substr(627, 4), std::string("\x80\0\0\x02", 4));
    ASSERT_EQ(lifts.substr(645, 4), std::string("\0\x01\0\x02", 4));
    lifts[630] = 0;
    lifts[646] = 0;
    lifts[648] = 0;
    writeFile(t.path("lifts.map"), lifts);
    const RunResult r = runProgram(RENDER, {"lifts.map", "l.png"}, {t.dir});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string wall16 = std::string(Z2V_FIXTURES) + "/images/wall16x32.png";
    expectPoints(decodePng(t.path("l.png")),
                 {{"the lift's arrow, above the centre", 8, 5, ARROW},
                  {"its dark rim at the tip", 8, 2, RIM},
                  {"below the arrow's base, the lift's tint", 8, 12,
                   over(LIFT, TINT, texel(wall16, 8, 12))},
                  {"the lift's outline", 0, 8, LIFT},
                  {"a PANEL_NONE panel's outline", 16, 8, OTHER},
                  {"its tint over its texture", 20, 2, over(OTHER, TINT, texel(wall16, 4, 2))}},
                 8, 8, 0, "PNG");

    // Trigger 0's PANELID 8 made 99: reported, and a cross at its centre.
    std::string hall = readFile(HALL + "/expected.map");
    ASSERT_EQ(hall[1132], 8);
    hall[1132] = 99;
    writeFile(t.path("broken.map"), hall);
    const RunResult b = runProgram(RENDER, {"--textures", HALL, "broken.map", "b.png"}, {t.dir});
    EXPECT_EQ(b.status, 1);
    EXPECT_NE(b.err.find("panel id 99 is beyond the panel block of"), std::string::npos) << b.err;
    expectPoints(decodePng(t.path("b.png")),
                 {{"the cross at trigger 0's centre", 56, 96, BROKEN},
                  {"on its arm", 53, 93, BROKEN},
                  {"no line towards the door", 61, 96, over(DOORTRIGGER, TRIGGERFILL, MAPAREA)}},
                 HALLX, HALLY, 0, "broken link");
}

// --antialias: edges get in-between colours, insides stay as they were, and
// a texture drawn at half size shows the mean of each 2 x 2 texels.
TEST(Vokkrender, Antialias)
{
    const WorkFolder t;
    const std::string map = HALL + "/expected.map";
    ASSERT_EQ(runProgram(RENDER, {"--textures", HALL, map, t.path("n.png")}).status, 0);
    ASSERT_EQ(runProgram(RENDER, {"-a", "--textures", HALL, map, t.path("a.png")}).status, 0);
    const Picture plain = decodePng(t.path("n.png")), smooth = decodePng(t.path("a.png"));
    ASSERT_EQ(plain.width, smooth.width);
    expectPoints(smooth, hallPoints(), HALLX, HALLY, 0, "PNG with --antialias");
    // The medkit's disc at 56, 104 (radius 5, rim 1.25): pixels on its edge
    // are neither all rim nor all red.
    int between = 0;
    for (int64_t x = 50; x < 56; ++x) {
        const Rgb p = plain.at(x + HALLX, 104 + HALLY), s = smooth.at(x + HALLX, 104 + HALLY);
        between += !near(p, s, 0) && !near(s, RIM, 0) && !near(s, MEDKIT, 0);
    }
    EXPECT_GE(between, 1) << "no smoothed pixel along the medkit's edge";

    ASSERT_EQ(runProgram(RENDER, {"-a", "-s", "0.5", "--textures", HALL, map, t.path("h.png")}).status, 0);
    const Picture half = decodePng(t.path("h.png")), brick = decodePng(HALL + "/walls/brick.png");
    // Picture pixel 6, 86 stands for map pixels 4..5, 84..85: brick texels 4..5, 4..5.
    int sum[3] = {0, 0, 0};
    for (int v = 4; v < 6; ++v)
        for (int u = 4; u < 6; ++u) {
            const Rgb b = brick.at(u, v);
            sum[0] += b.r, sum[1] += b.g, sum[2] += b.b;
        }
    const Rgb mean{sum[0] / 4, sum[1] / 4, sum[2] / 4};
    EXPECT_TRUE(near(half.at(6, 86), mean, 0)) << show(half.at(6, 86)) << ", expected " << show(mean);
}

TEST(Vokkrender, ScaleAndSize)
{
    const WorkFolder t;
    const std::string map = HALL + "/expected.map";
    const struct {
        std::vector<std::string> args;
        int64_t width, height;
    } cases[] = {
        {{"--hide", "legend"}, 208, 224},
        {{"-s", "2", "--hide", "legend"}, 416, 448},
        {{"--scale=0.5", "--hide", "legend"}, 104, 112},
        {{"--size", "100", "--hide", "legend"}, 93, 100},
        // --size holds the legend too; below its widest entry it is left out.
        {{"--size", "200"}, 186, 200},
        {{"--size", "50"}, 47, 50},
    };
    for (const auto &c : cases) {
        std::vector<std::string> args = c.args;
        args.push_back(map);
        args.push_back(t.path("s.png"));
        const RunResult r = runProgram(RENDER, args);
        ASSERT_EQ(r.status, 0) << r.err;
        const Picture p = decodePng(t.path("s.png"));
        EXPECT_EQ(p.width, c.width) << c.args[0];
        EXPECT_EQ(p.height, c.height) << c.args[0];
    }
}

// A map of the signature, a header, one panel at X, Y and an end block.
std::string onePanelMap(int32_t x, int32_t y = 0)
{
    std::string m = "MAP\x01";
    std::string header(452, '\0');
    header[448] = header[450] = 16;  // the map is 16 x 16
    m += std::string{7, 0, 0, 0, 0, char(0xC4), 1, 0, 0} + header;
    m += std::string{2, 0, 0, 0, 0, 18, 0, 0, 0};
    for (int i = 0; i < 4; ++i)
        m += char((uint32_t(x) >> (8 * i)) & 0xFF);
    for (int i = 0; i < 4; ++i)
        m += char((uint32_t(y) >> (8 * i)) & 0xFF);
    m += std::string{16, 0, 16, 0, 0, 0, 1, 0, 0, 0};
    return m + std::string(9, '\0');
}

TEST(Vokkrender, DamagedMapsAndThePixelLimit)
{
    const WorkFolder t;
    // Cut inside the trigger block: drawn as far as it goes, vokkdump's messages, status 1.
    writeFile(t.path("cut.map"), readFile(HALL + "/expected.map").substr(0, 1500));
    const RunResult r = runProgram(RENDER, {"--textures", HALL, "cut.map", "cut.png"}, {t.dir});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "vokkrender: cut.map: offset 1108: block 5 BLOCK_TRIGGERS: size 1924 runs "
                     "past the end of the file (388 bytes left)\n")
        << r.err;
    expectPoints(decodePng(t.path("cut.png")),
                 {{"a wall still drawn", 5, 85, texel(HALL + "/walls/brick.png", 5, 5)}}, HALLX,
                 8, 0, "cut map (no machinery above the map left)");

    const RunResult none = runProgram(RENDER, {"none.map", "none.png"}, {t.dir});
    EXPECT_EQ(none.status, 2);
    EXPECT_EQ(none.err, "vokkrender: none.map: No such file or directory\n");
    EXPECT_FALSE(pathExists(t.path("none.png")));

    // A panel at X 2000000000: at the smallest default scale, 1/16, the map
    // would be (2000000016 + 16) / 16 wide and (16 + 16) / 16 high, and the
    // legend adds one row of 20 pixels. A panel at Y 20000000 keeps the
    // picture under the pixel limit but makes it taller than a PNG may be.
    // The numbers are those of the picture that would be drawn, legend
    // included, whichever limit is hit.
    writeFile(t.path("far.map"), onePanelMap(2000000000));
    writeFile(t.path("tall.map"), onePanelMap(0, 20000000));
    const struct {
        std::vector<std::string> args;
        const char *message;
    } limits[] = {
        {{"far.map", "far.png"}, "far.map: the picture would be 125000002 x 22"},
        {{"tall.map", "tall.png"}, "tall.map: the picture would be 110 x 1250582"},
        {{"tall.map", "tall.svg"}, "tall.map: the picture would be 110 x 1250582"},
        {{"--hide=legend", "tall.map", "tall.png"}, "tall.map: the picture would be 2 x 1250002"},
        // Just over the pixel limit with the legend, and just under without it.
        {{"-s", "37.96", HALL + "/expected.map", "hall.png"},
         "/expected.map: the picture would be 7896 x 8524"},
        {{"-s", "37.94", HALL + "/expected.map", "hall.png"},
         "/expected.map: the picture would be 7892 x 8519"},
    };
    for (const auto &l : limits) {
        const RunResult lr = runProgram(RENDER, l.args, {t.dir});
        EXPECT_EQ(lr.status, 2) << l.message;
        const std::string want = std::string(l.message) + " pixels; use --scale or --size\n";
        EXPECT_EQ(lr.err.rfind("vokkrender: ", 0), 0u) << lr.err;
        EXPECT_TRUE(lr.err.size() >= want.size() &&
                    lr.err.compare(lr.err.size() - want.size(), want.size(), want) == 0)
            << lr.err << "expected the end: " << want;
    }
    const RunResult fit = runProgram(RENDER, {"--size", "512", "far.map", "far.png"}, {t.dir});
    EXPECT_EQ(fit.status, 0) << fit.err;
    const RunResult tall = runProgram(RENDER, {"--size", "4096", "tall.map", "tall.png"}, {t.dir});
    EXPECT_EQ(tall.status, 0) << tall.err;
    EXPECT_EQ(decodePng(t.path("tall.png")).height, 4096);
    EXPECT_EQ(t.list(), (std::vector<std::string>{"cut.map", "cut.png", "far.map", "far.png",
                                                  "tall.map", "tall.png"}));
}

TEST(Vokkrender, OutputFile)
{
    const WorkFolder t;
    const std::string map = HALL + "/expected.map";
    // A symbolic link stays; the picture replaces the file it points to.
    writeFile(t.path("old.png"), "old");
    ASSERT_EQ(::symlink("old.png", t.path("link.png").c_str()), 0);
    const RunResult r = runProgram(RENDER, {map, "link.png"}, {t.dir});
    ASSERT_EQ(r.status, 0) << r.err;
    struct stat st;
    ASSERT_EQ(::lstat(t.path("link.png").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(decodePng(t.path("old.png")).width, 208);

    const RunResult missing = runProgram(RENDER, {"--hide", "panels", map, "no/such/dir.svg"}, {t.dir});
    EXPECT_EQ(missing.status, 2);
    EXPECT_EQ(missing.err, "vokkrender: no/such/dir.svg: No such file or directory\n");
    ASSERT_EQ(::mkdir(t.path("d.png").c_str(), 0755), 0);
    const RunResult dir = runProgram(RENDER, {"--hide", "panels", map, "d.png"}, {t.dir});
    EXPECT_EQ(dir.status, 2);
    EXPECT_EQ(dir.err, "vokkrender: d.png: Is a directory\n");
    // A map named like a picture is not drawn over itself.
    writeFile(t.path("map.png"), readFile(map));
    const RunResult self = runProgram(RENDER, {"map.png", "./map.png"}, {t.dir});
    EXPECT_EQ(self.status, 2);
    EXPECT_EQ(self.err, "vokkrender: ./map.png: is the map itself\n");
    EXPECT_EQ(readFile(t.path("map.png")), readFile(map));
    EXPECT_EQ(t.list(), (std::vector<std::string>{"d.png", "link.png", "map.png", "old.png"}));
}

TEST(Vokkrender, CommandLine)
{
    for (const char *v : {"-v", "--version"}) {
        const RunResult r = runProgram(RENDER, {v});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, "vokkrender " Z2V_VERSION "\n");
    }
    const RunResult h = runProgram(RENDER, {"--help"});
    EXPECT_EQ(h.status, 0);
    EXPECT_EQ(h.out.rfind("usage: vokkrender [OPTIONS] MAP OUTPUT\n", 0), 0u) << h.out;
    const struct {
        std::vector<std::string> args;
        const char *first;
    } bad[] = {
        {{"-x", "m", "o.png"}, "vokkrender: unknown option -x"},
        {{"m"}, "vokkrender: give a map and an output file"},
        {{"m", "o.png", "p.png"}, "vokkrender: one map and one output file at a time"},
        {{"m", "o.jpg"}, "vokkrender: the output's name must end in .png or .svg: o.jpg"},
        {{"--scale", "0", "m", "o.png"},
         "vokkrender: invalid scale \"0\": give a number above 0, at most 1024"},
        {{"--size", "x", "m", "o.png"},
         "vokkrender: invalid size \"x\": give a whole number from 1 to 65536"},
        // Plain decimal numbers only: no hexadecimal, blanks, signs or exponents.
        {{"--size", "0x10", "m", "o.png"},
         "vokkrender: invalid size \"0x10\": give a whole number from 1 to 65536"},
        {{"--size", " 16", "m", "o.png"},
         "vokkrender: invalid size \" 16\": give a whole number from 1 to 65536"},
        {{"--size=+16", "m", "o.png"},
         "vokkrender: invalid size \"+16\": give a whole number from 1 to 65536"},
        {{"-s", "0x10", "m", "o.png"},
         "vokkrender: invalid scale \"0x10\": give a number above 0, at most 1024"},
        {{"-s", " 2", "m", "o.png"},
         "vokkrender: invalid scale \" 2\": give a number above 0, at most 1024"},
        {{"-s", "1e1", "m", "o.png"},
         "vokkrender: invalid scale \"1e1\": give a number above 0, at most 1024"},
        {{"-s", "1.", "m", "o.png"},
         "vokkrender: invalid scale \"1.\": give a number above 0, at most 1024"},
        {{"-s", "inf", "m", "o.png"},
         "vokkrender: invalid scale \"inf\": give a number above 0, at most 1024"},
        {{"--hide", "walls", "m", "o.png"},
         "vokkrender: unknown kind \"walls\" for --hide: panels, items, areas, triggers, links, "
         "aux, legend"},
        {{"-s", "2", "--size", "9", "m", "o.png"}, "vokkrender: --scale and --size exclude each other"},
        {{"m", "o.png", "--textures"}, "vokkrender: option --textures needs a value"},
    };
    for (const auto &b : bad) {
        const RunResult r = runProgram(RENDER, b.args);
        EXPECT_EQ(r.status, 2) << b.first;
        EXPECT_EQ(r.err.substr(0, r.err.find('\n')), b.first);
        EXPECT_NE(r.err.find("usage: vokkrender"), std::string::npos);
    }
}

TEST(Vokkrender, SvgInChromium)
{
    ASSERT_STRNE(Z2V_CHROMIUM, "") << "chromium is not installed: run scripts/setup.sh";
    const WorkFolder t;
    const RunResult r = runProgram(RENDER, {"--textures", HALL, HALL + "/expected.map", t.path("hall.svg")});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string svg = readFile(t.path("hall.svg"));
    // One element per record, its tooltip the record's vokkdump line.
    EXPECT_NE(svg.find("<g id=\"t0\" class=\"trigger door\" data-target=\"p8\"><title>trigger 0 X=48 "
                       "Y=80 W=16 H=32 ENABLED=1 TEXPAN=-1 TYP=TRIGGER_OPENDOOR "
                       "ACT=ACTIVATE_PLAYERPRESS KEYS=0 | PANELID=8 NOSOUND=0 KELT=0</title>"),
              std::string::npos);
    size_t titles = 0;
    for (size_t at = svg.find("<title>"); at != std::string::npos; at = svg.find("<title>", at + 1))
        ++titles;
    // Every record (the header on the map's area, textures in a group that
    // draws nothing), and the target area of each switch trigger.
    const std::string listing = readFile(HALL + "/expected.txt");
    EXPECT_NE(svg.find("<g id=\"header\" class=\"header\"><title>header 0 NAME="), std::string::npos);
    EXPECT_NE(svg.find("<title>texture 1 NAME=&quot;:walls\\\\brick.png&quot; ANIM=0</title>"),
              std::string::npos);
    // A striped panel's tooltip names the file that was looked for.
    ASSERT_EQ(runProgram(RENDER, {"--textures", t.dir, HALL + "/expected.map", t.path("bare.svg")}).status, 0);
    EXPECT_NE(readFile(t.path("bare.svg"))
                  .find("<title>panel 0 X=0 Y=112 W=32 H=16 TEX=0 TYP=PANEL_WALL ALPHA=0 FLAGS=0\n"
                        "no image: " + t.dir + "/walls/floor.png not loaded</title>"),
              std::string::npos);
    size_t records = 0, switches = 0;
    for (const std::string &line : splitLines(listing)) {
        records += line.rfind("  ", 0) == 0;
        switches += line.find(" WAIT=") != std::string::npos;
    }
    EXPECT_EQ(titles, records + switches);
    EXPECT_EQ(svg.find("http://", svg.find("<defs>")), std::string::npos) << "no network";

    const RunResult p = runProgram(RENDER, {"--textures", HALL, HALL + "/expected.map", t.path("hall.png")});
    ASSERT_EQ(p.status, 0);
    const Picture ref = decodePng(t.path("hall.png"));
    Browser chromium(t, "file://" + t.path("hall.svg"));
    ASSERT_TRUE(chromium.open(ref.width, ref.height)) << "Chromium did not load the SVG";
    const Picture shot = chromium.screenshot();
    ASSERT_EQ(shot.width, ref.width);
    ASSERT_EQ(shot.height, ref.height);
    expectPoints(shot, hallPoints(), HALLX, HALLY, 3, "Chromium");

    // The pointer on trigger 0 lights up door panel 8, and leaving it puts it back.
    const Rgb door = shot.at(70 + HALLX, 100 + HALLY);
    const Rgb lit = over({255, 255, 0}, 153, door);
    ASSERT_TRUE(chromium.movePointer(52 + HALLX, 84 + HALLY));
    const Picture hover = chromium.screenshot();
    const Rgb after = hover.at(70 + HALLX, 100 + HALLY);
    EXPECT_TRUE(near(after, lit, 4)) << "door under the hover: " << show(door) << " became "
                                     << show(after) << ", expected " << show(lit);
    EXPECT_TRUE(near(hover.at(150 + HALLX, 20 + HALLY), MAPAREA, 3)) << "the rest stays";
    ASSERT_TRUE(chromium.movePointer(150 + HALLX, 20 + HALLY));
    const Rgb back = chromium.screenshot().at(70 + HALLX, 100 + HALLY);
    EXPECT_TRUE(near(back, door, 0)) << show(back) << " after the pointer left, was " << show(door);
}

} // namespace
