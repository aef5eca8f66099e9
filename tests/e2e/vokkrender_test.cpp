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

// Colours the pictures promise: documented in the manual page.
const Rgb BACKGROUND{24, 24, 32}, MAPAREA{48, 48, 56}, WALL{128, 128, 128}, HATCH{0, 0, 0},
    DOOR{224, 128, 32}, WATER{48, 96, 255}, LIFT{200, 96, 200}, OPENDOOR{255, 230, 60},
    CLOSETRAP{240, 50, 70}, TELEPORT{180, 80, 255}, SMALLMEDKIT{255, 64, 64}, OTHER{255, 96, 255},
    RIM{16, 16, 16}, ARROW{255, 255, 255}, BROKEN{255, 0, 0}, WEAPON{255, 220, 0},
    REDTEAM{255, 32, 32}, GREENARMOUR{64, 255, 64}, BLUEARMOUR{176, 216, 255};
constexpr int TINT = 112, TRIGGERFILL = 64, HIDDENFILL = 96, LINK = 112;

// The texel of a texture image.
Rgb texel(const std::string &image, int x, int y) { return decodePng(image).at(x, y); }

struct Point {
    const char *what;
    int64_t x, y;  // map coordinates
    Rgb expected;
    bool edge = false;  // on a shape's edge, which --antialias blends
};

// The example at scale 1: the picture starts 8 pixels left of the map and 8
// above the timed door's machinery at Y -80.
constexpr int64_t HALLX = 8, HALLY = 88;

std::vector<Point> hallPoints()
{
    const std::string door = HALL + "/walls/door.png";
    return {
        {"background outside the map", -4, 130, BACKGROUND},
        {"the map's own area", 150, 20, MAPAREA},
        {"a wall's texture (panel 6, brick)", 5, 85, texel(HALL + "/walls/brick.png", 5, 5)},
        {"a background's texture dimmed, unlike a wall's (panel 10)", 100, 52,
         over({16, 16, 24}, 144, texel(HALL + "/walls/block.png", 4, 4))},
        {"a door's tint over its texture (panel 8)", 67, 83, over(DOOR, TINT, texel(door, 3, 3))},
        {"a door's outline in the door colour (panel 8)", 65, 100, DOOR},
        {"the small medkit's disc (item 0)", 56, 104, SMALLMEDKIT},
        {"its dark rim", 60, 104, RIM, true},
        {"a weapon's bar (item 1, moved up off the teleport's glyph)", 152, 85, WEAPON},
        {"the green armour (item 3)", 108, 104, GREENARMOUR},
        {"an opening trigger's area (trigger 0)", 50, 84, over(OPENDOOR, TRIGGERFILL, MAPAREA)},
        {"a closing trigger's area (trigger 1)", 90, 84, over(CLOSETRAP, TRIGGERFILL, MAPAREA)},
        {"the link from trigger 0 to its door", 60, 96,
         over(OPENDOOR, LINK, over(OPENDOOR, TRIGGERFILL, MAPAREA)), true},
        {"its arrowhead by the door's centre", 69, 96,
         over(OPENDOOR, LINK, over(DOOR, TINT, texel(door, 5, 16))), true},
        {"beside the arrowhead", 69, 103, over(DOOR, TINT, texel(door, 5, 23))},
        {"the teleport's mark at its destination (trigger 8)", 32, 86,
         over(TELEPORT, LINK, MAPAREA), true},
        {"the arrowhead at the destination", 34, 80, over(TELEPORT, LINK, MAPAREA), true},
        {"the hidden lift's arrow (panel 13)", 40, 70, ARROW},
    };
}

void expectPoints(const Picture &pic, const std::vector<Point> &points, int64_t dx, int64_t dy,
                  int tol, const std::string &who, int64_t scale = 1)
{
    for (const Point &p : points) {
        const Rgb got = pic.at((p.x + dx) * scale, (p.y + dy) * scale);
        EXPECT_TRUE(near(got, p.expected, tol))
            << who << ": " << p.what << " at " << p.x << "," << p.y << ": " << show(got)
            << ", expected " << show(p.expected);
    }
}

TEST(Vokkrender, ExampleMapPixels)
{
    const WorkFolder t;
    const RunResult r = runProgram(
        RENDER, {"-s", "1", "--textures", HALL, HALL + "/expected.map", t.path("hall.png")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const Picture pic = decodePng(t.path("hall.png"));
    EXPECT_EQ(pic.width, 192 + 16);  // the map's width and the margins
    // The red team's spawn point, moved right off the door trigger's glyph
    // onto the door (at scale 5 it goes up: the glyph does not grow with the
    // map); the door's points are seen without the areas.
    expectPoints(pic, {{"a red team spawn point's diamond (area 1)", 68, 98, REDTEAM}}, HALLX,
                 HALLY, 0, "PNG");
    ASSERT_EQ(runProgram(RENDER, {"-s", "1", "--hide", "areas", "--textures", HALL,
                                  HALL + "/expected.map", t.path("hall.png")})
                  .status,
              0);
    expectPoints(decodePng(t.path("hall.png")), hallPoints(), HALLX, HALLY, 0, "PNG");
    EXPECT_FALSE(
        near(over(OPENDOOR, TRIGGERFILL, MAPAREA), over(CLOSETRAP, TRIGGERFILL, MAPAREA), 40));

    // By default the small map is enlarged 5 times, to 1040 pixels, each
    // map pixel a block of 5 x 5 (no smoothing); markers grow with it.
    const RunResult big =
        runProgram(RENDER, {"--textures", HALL, HALL + "/expected.map", t.path("big.png")});
    ASSERT_EQ(big.status, 0) << big.err;
    const Picture b5 = decodePng(t.path("big.png"));
    EXPECT_EQ(b5.width, 208 * 5);
    const Rgb brick = texel(HALL + "/walls/brick.png", 5, 5);
    for (int64_t dy = 0; dy < 5; ++dy)
        for (int64_t dx = 0; dx < 5; ++dx)
            EXPECT_TRUE(near(b5.at((5 + HALLX) * 5 + dx, (85 + HALLY) * 5 + dy), brick, 0));
    // The medkit's disc (radius 3.5 at scale 1) is 17.5 pixels from its centre now.
    EXPECT_TRUE(near(b5.at((56 + HALLX) * 5 + 15, (104 + HALLY) * 5), SMALLMEDKIT, 0));
    // Text in the timer column: "5 s", the delay of trigger 6, white on dark.
    int white = 0;
    for (int64_t y = (-48 + 8 + HALLY) * 5; y < (-32 + HALLY) * 5; ++y)
        for (int64_t x = (0 + HALLX) * 5; x < (16 + HALLX) * 5; ++x)
            white += near(b5.at(x, y), {255, 255, 255}, 0);
    EXPECT_GE(white, 20) << "no delay label on trigger 6";
    // Each step of the chain numbered in its trigger's top left corner: 1 on
    // the entry press (trigger 3), 3 on a switch cell's spot (trigger 11),
    // none on the map's own triggers.
    const auto corner = [&](int64_t x, int64_t y) {
        int n = 0;
        for (int64_t v = (y + HALLY) * 5; v < (y + 6 + HALLY) * 5; ++v)
            for (int64_t u = (x + HALLX) * 5; u < (x + 6 + HALLX) * 5; ++u)
                n += near(b5.at(u, v), {255, 255, 255}, 0);
        return n;
    };
    EXPECT_GE(corner(0, -80), 10) << "no step on trigger 3";
    EXPECT_GE(corner(0, -32), 10) << "no step on trigger 11";
    EXPECT_EQ(corner(48, 80), 0) << "a step on trigger 0";
    // How a trigger is set off, in its top right corner: USE on trigger 0
    // (pressed), nothing on trigger 1 (touched, the usual way).
    EXPECT_GE(corner(57, 80), 10) << "no USE on trigger 0";
    EXPECT_EQ(corner(97, 80), 0) << "a tag on trigger 1";

    // Without the images: flat colours under a hatch, and a warning each.
    const RunResult bare = runProgram(
        RENDER, {"-s", "1", "--textures", t.dir, HALL + "/expected.map", t.path("bare.png")});
    EXPECT_EQ(bare.status, 0);
    EXPECT_NE(bare.err.find("vokkrender: " + HALL + "/expected.map: texture 1 " + t.dir +
                            "/walls/brick.png not loaded: Couldn't open " + t.dir +
                            "/walls/brick.png\n"),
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

    // Blue armour is blue: item 3 made ITEM_ARMOR_BLUE.
    std::string blue = readFile(HALL + "/expected.map");
    ASSERT_EQ(blue[1042], 4);
    blue[1042] = 5;
    writeFile(t.path("blue.map"), blue);
    ASSERT_EQ(runProgram(RENDER, {"-s", "1", "blue.map", "blue.png"}, {t.dir}).status, 0);
    expectPoints(decodePng(t.path("blue.png")), {{"the blue armour", 108, 104, BLUEARMOUR}}, HALLX,
                 HALLY, 0, "blue armour");
}

// The README shows examples/hall/hall.png: it must still be what
// scripts/example.sh draws as out/HALL.png.
TEST(Vokkrender, ReadmePictureIsCurrent)
{
    const WorkFolder t;
    const RunResult r =
        runProgram(RENDER, {"--textures", HALL, HALL + "/expected.map", t.path("hall.png")});
    ASSERT_EQ(r.status, 0) << r.err;
    const Picture now = decodePng(t.path("hall.png")), committed = decodePng(HALL + "/hall.png");
    EXPECT_EQ(now.width, committed.width);
    EXPECT_EQ(now.height, committed.height);
    EXPECT_TRUE(now.rgba == committed.rgba)
        << "examples/hall/hall.png is out of date: remake it with "
           "sh scripts/example.sh && cp out/HALL.png examples/hall/hall.png";
}

TEST(Vokkrender, GoldenCasePixelsAndHidingKinds)
{
    // Texture names are img\NAME: the case's images live in one folder,
    // reached through a link out of the textures folder.
    const WorkFolder t;
    ASSERT_EQ(::symlink((std::string(Z2V_FIXTURES) + "/images").c_str(), t.path("img").c_str()), 0);
    const std::string map = CASES + "/map_lifts_and_liquids/expected.map";
    const RunResult r = runProgram(
        RENDER, {"-s", "1", "--textures", t.dir, "--textures-anywhere", map, t.path("l.png")});
    ASSERT_EQ(r.status, 0) << r.err;
    const Picture pic = decodePng(t.path("l.png"));
    const Rgb wall32 = texel(std::string(Z2V_FIXTURES) + "/images/wall32x32.png", 3, 3);
    expectPoints(pic,
                 {{"water's tint over its texture (panel 4)", 3, 67, over(WATER, TINT, wall32)},
                  {"a hidden lift (panel 0)", 3, 3, over(LIFT, HIDDENFILL, MAPAREA)},
                  {"the map's own area", 90, 30, MAPAREA}},
                 8, 8, 0, "PNG");

    // The four lifts, hidden as the converter writes them, each with an
    // arrow its way: white towards the tip, the lift's colour behind the base.
    const RunResult big =
        runProgram(RENDER, {"-s", "4", "--textures", t.dir, map, t.path("b.png")});
    ASSERT_EQ(big.status, 0) << big.err;
    const Picture lifts = decodePng(t.path("b.png"));
    const double size = 64 * 0.3;  // of the arrow in a 64-pixel panel
    const struct {
        const char *type;
        int dx, dy;
    } ways[] = {{"PANEL_LIFTUP", 0, -1},
                {"PANEL_LIFTDOWN", 0, 1},
                {"PANEL_LIFTLEFT", -1, 0},
                {"PANEL_LIFTRIGHT", 1, 0}};
    for (int i = 0; i < 4; ++i) {
        const double cx = (16.0 * i + 16) * 4, cy = 64;
        const auto at = [&](double along) {
            return lifts.at(int64_t(cx + ways[i].dx * along * size),
                            int64_t(cy + ways[i].dy * along * size));
        };
        EXPECT_TRUE(near(at(0.6), ARROW, 0)) << ways[i].type << " tip: " << show(at(0.6));
        EXPECT_TRUE(near(at(-0.8), over(LIFT, HIDDENFILL, MAPAREA), 0))
            << ways[i].type << " behind: " << show(at(-0.8));
    }

    // --hide panels leaves the map area bare; --hide legend drops the strip.
    const RunResult h =
        runProgram(RENDER, {"-s", "1", "--hide", "panels", "--hide=legend", map, t.path("h.png")});
    ASSERT_EQ(h.status, 0) << h.err;
    const Picture hp = decodePng(t.path("h.png"));
    EXPECT_EQ(hp.height, 100 + 16);
    expectPoints(hp, {{"where panel 4 was", 3, 67, MAPAREA}}, 8, 8, 0, "--hide panels");

    // The timed doors' machinery lies above the map; --hide aux leaves it out.
    const std::string timed = CASES + "/trigger_timed_doors/expected.map";
    const RunResult a = runProgram(RENDER, {"-s", "1", "--hide", "legend", timed, t.path("a.png")});
    const RunResult na = runProgram(
        RENDER, {"-s", "1", "--hide", "legend", "--hide", "aux", timed, t.path("na.png")});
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
    // The images are found through a link out of the folder.
    const RunResult r =
        runProgram(RENDER, {"-s", "1", "--textures-anywhere", "lifts.map", "l.png"}, {t.dir});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string wall16 = std::string(Z2V_FIXTURES) + "/images/wall16x32.png";
    expectPoints(
        decodePng(t.path("l.png")),
        {{"the lift's arrow, above the centre", 8, 5, ARROW},
         {"its dark rim at the tip", 8, 2, RIM},
         {"below the arrow's base, the lift's tint", 8, 12, over(LIFT, TINT, texel(wall16, 8, 12))},
         {"the lift's outline", 0, 8, LIFT},
         {"a PANEL_NONE panel's outline", 16, 8, OTHER},
         {"its tint over its texture", 20, 2, over(OTHER, TINT, texel(wall16, 4, 2))}},
        8, 8, 0, "PNG");

    // Trigger 0's PANELID 8 made 99: reported, and a cross at its centre.
    std::string hall = readFile(HALL + "/expected.map");
    ASSERT_EQ(hall[1132], 8);
    hall[1132] = 99;
    writeFile(t.path("broken.map"), hall);
    const RunResult b =
        runProgram(RENDER, {"-s", "1", "--textures", HALL, "broken.map", "b.png"}, {t.dir});
    EXPECT_EQ(b.status, 1);
    EXPECT_NE(b.err.find("panel id 99 is beyond the panel block of"), std::string::npos) << b.err;
    expectPoints(decodePng(t.path("b.png")),
                 {{"the cross at trigger 0's centre", 56, 96, BROKEN},
                  {"on its arm", 53, 93, BROKEN},
                  {"no line towards the door", 61, 96, over(OPENDOOR, TRIGGERFILL, MAPAREA)}},
                 HALLX, HALLY, 0, "broken link");
}

TEST(Vokkrender, Antialias)
{
    const WorkFolder t;
    const std::string map = HALL + "/expected.map";
    // Without the areas, one of which lies on the door at this scale.
    ASSERT_EQ(
        runProgram(RENDER, {"-s", "1", "--hide", "areas", "--textures", HALL, map, t.path("n.png")})
            .status,
        0);
    ASSERT_EQ(runProgram(RENDER, {"-s", "1", "-a", "--hide", "areas", "--textures", HALL, map,
                                  t.path("a.png")})
                  .status,
              0);
    const Picture plain = decodePng(t.path("n.png")), smooth = decodePng(t.path("a.png"));
    ASSERT_EQ(plain.width, smooth.width);
    std::vector<Point> inside;
    for (const Point &p : hallPoints())
        if (!p.edge)
            inside.push_back(p);
    expectPoints(smooth, inside, HALLX, HALLY, 0, "PNG with --antialias");
    // The medkit's disc at 56, 104 (radius 3.5, rim 1.25): pixels on its edge
    // are neither all rim nor all red.
    int between = 0;
    for (int64_t x = 50; x < 56; ++x) {
        const Rgb p = plain.at(x + HALLX, 104 + HALLY), s = smooth.at(x + HALLX, 104 + HALLY);
        between += !near(p, s, 0) && !near(s, RIM, 0) && !near(s, SMALLMEDKIT, 0);
    }
    EXPECT_GE(between, 1) << "no smoothed pixel along the medkit's edge";

    ASSERT_EQ(
        runProgram(RENDER, {"-a", "-s", "0.5", "--textures", HALL, map, t.path("h.png")}).status,
        0);
    const Picture half = decodePng(t.path("h.png")), brick = decodePng(HALL + "/walls/brick.png");
    // Picture pixel 6, 86 stands for map pixels 4..5, 84..85: brick texels 4..5, 4..5.
    int sum[3] = {0, 0, 0};
    for (int v = 4; v < 6; ++v)
        for (int u = 4; u < 6; ++u) {
            const Rgb b = brick.at(u, v);
            sum[0] += b.r, sum[1] += b.g, sum[2] += b.b;
        }
    const Rgb mean{sum[0] / 4, sum[1] / 4, sum[2] / 4};
    EXPECT_TRUE(near(half.at(6, 86), mean, 0))
        << show(half.at(6, 86)) << ", expected " << show(mean);
}

TEST(Vokkrender, ScaleAndSize)
{
    const WorkFolder t;
    const std::string map = HALL + "/expected.map";
    const struct {
        std::vector<std::string> args;
        int64_t width, height;
    } cases[] = {
        {{"--hide", "legend"}, 1040, 1120},  // enlarged 5 times, to at least 1000 wide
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
    const RunResult r =
        runProgram(RENDER, {"-s", "1", "--textures", HALL, "cut.map", "cut.png"}, {t.dir});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "vokkrender: cut.map: offset 1108: block 5 BLOCK_TRIGGERS: size 1924 runs "
                     "past the end of the file (388 bytes left)\n")
        << r.err;
    expectPoints(decodePng(t.path("cut.png")),
                 {{"a wall still drawn", 5, 85, texel(HALL + "/walls/brick.png", 5, 5)}}, HALLX, 8,
                 0, "cut map (no machinery above the map left)");

    // What does not start as a map does: the level itself, a map of another
    // version, a file too short for the signature. One line, nothing written.
    writeFile(t.path("v2.map"), "MAP\x02" + readFile(HALL + "/expected.map").substr(4));
    writeFile(t.path("short.map"), "MA");
    for (const std::string &m : {HALL + "/hall.qmt", t.path("v2.map"), t.path("short.map")})
        for (const char *out : {"not.png", "not.svg"}) {
            const RunResult n = runProgram(RENDER, {m, out}, {t.dir});
            EXPECT_EQ(n.status, 2) << m;
            EXPECT_EQ(n.err, "vokkrender: " + m +
                                 ": not a VOKK map (convert the level with zarn2vokk first)\n");
            EXPECT_FALSE(pathExists(t.path(out)));
        }
    ::unlink(t.path("v2.map").c_str());
    ::unlink(t.path("short.map").c_str());

    const RunResult none = runProgram(RENDER, {"none.map", "none.png"}, {t.dir});
    EXPECT_EQ(none.status, 2);
    EXPECT_EQ(none.err, "vokkrender: none.map: No such file or directory\n");
    EXPECT_FALSE(pathExists(t.path("none.png")));

    // A panel at X 2000000000: at scale 1/16 the map would be
    // (2000000016 + 16) / 16 wide and (16 + 16) / 16 high, and the legend (a
    // wall, no image) adds one row of 60 pixels, its text three times its
    // size in so wide a picture. A panel at Y 20000000 keeps the picture
    // under the pixel limit but makes it taller than a PNG may be; its
    // legend takes two rows across the narrow map. Asked for with --scale,
    // such a picture is refused, naming its size (legend included, whichever
    // limit is hit) and the largest scale that fits; by default the map is
    // shrunk until it fits.
    writeFile(t.path("far.map"), onePanelMap(2000000000));
    writeFile(t.path("tall.map"), onePanelMap(0, 20000000));
    const struct {
        std::vector<std::string> args;
        const char *message;
    } limits[] = {
        {{"-s", "0.0625", "far.map", "far.png"},
         "far.map: the picture would be 125000002 x 62 pixels; --scale 0.000499 fits"},
        {{"-s", "0.0625", "tall.map", "tall.png"},
         "tall.map: the picture would be 80 x 1250038 pixels; --scale 0.0419 fits"},
        {{"-s", "0.0625", "tall.map", "tall.svg"},
         "tall.map: the picture would be 80 x 1250038 pixels; --scale 0.0419 fits"},
        {{"-s", "0.0625", "--hide=legend", "tall.map", "tall.png"},
         "tall.map: the picture would be 2 x 1250002 pixels; --scale 0.0499 fits"},
        // Just over the pixel limit with the legend, and just under without it.
        {{"-s", "37.96", HALL + "/expected.map", "hall.png"},
         "/expected.map: the picture would be 7896 x 8564 pixels; --scale 37.8 fits"},
        {{"-s", "37.94", HALL + "/expected.map", "hall.png"},
         "/expected.map: the picture would be 7892 x 8559 pixels; --scale 37.8 fits"},
        // --size 8192 always fits; more may not.
        {{"--size", "9000", HALL + "/expected.map", "hall.png"},
         "/expected.map: the picture would be 8302 x 9000 pixels; use a smaller --size"},
    };
    for (const auto &l : limits) {
        const RunResult lr = runProgram(RENDER, l.args, {t.dir});
        EXPECT_EQ(lr.status, 2) << l.message;
        const std::string want = std::string(l.message) + "\n";
        EXPECT_EQ(lr.err.rfind("vokkrender: ", 0), 0u) << lr.err;
        EXPECT_TRUE(lr.err.size() >= want.size() &&
                    lr.err.compare(lr.err.size() - want.size(), want.size(), want) == 0)
            << lr.err << "expected the end: " << want;
    }
    EXPECT_EQ(t.list(), (std::vector<std::string>{"cut.map", "cut.png", "far.map", "tall.map"}));
    const struct {
        std::vector<std::string> args;
        int64_t width, height;
    } shrunk[] = {
        {{"far.map", "far.png"}, 998001, 61},                    // at 0.000499
        {{"--hide=legend", "tall.map", "tall.png"}, 2, 998002},  // at 0.0499
    };
    for (const auto &d : shrunk) {
        const RunResult dr = runProgram(RENDER, d.args, {t.dir});
        EXPECT_EQ(dr.status, 0) << dr.err;
        const Picture p = decodePng(t.path(d.args.back()));
        EXPECT_EQ(p.width, d.width);
        EXPECT_EQ(p.height, d.height);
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
    EXPECT_EQ(decodePng(t.path("old.png")).width, 1040);

    const RunResult missing =
        runProgram(RENDER, {"--hide", "panels", map, "no/such/dir.svg"}, {t.dir});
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

// A full disk is named as such in both formats, also when the SVG fails on
// one of its early pieces and goes on drawing the rest.
TEST(Vokkrender, FullDiskSaysSo)
{
    if (!pathExists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    const WorkFolder t;
    std::string level = "Many\n\n4000\n4000\n\n\n1\n";
    for (int i = 0; i < 10000; ++i)
        level +=
            "0\n0\n" + std::to_string(i % 100 * 16) + "\n" + std::to_string(i / 100 * 16) + "\n";
    writeFile(t.path("many.qmt"), level);
    ASSERT_EQ(runProgram(Z2V_BIN, {"many.qmt", "many.map"}, {t.dir}).status, 0);
    for (const std::string &map : {HALL + "/expected.map", t.path("many.map")})
        for (const char *out : {"full.png", "full.svg"}) {
            SCOPED_TRACE(map + " " + out);
            ::unlink(t.path(out).c_str());
            ASSERT_EQ(::symlink("/dev/full", t.path(out).c_str()), 0);
            const RunResult r = runProgram(RENDER, {"--textures", HALL, map, out}, {t.dir});
            EXPECT_EQ(r.status, 2);
            EXPECT_EQ(r.err, "vokkrender: " + std::string(out) + ": No space left on device\n");
        }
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
    EXPECT_EQ(h.out.rfind("Usage: vokkrender [OPTION]... MAP OUTPUT\n", 0), 0u) << h.out;
    const std::string scale = "option --scale needs a number above 0, at most 1024, not ";
    const std::string size = "option --size needs a whole number from 1 to 65536, not ";
    const struct {
        std::vector<std::string> args;
        std::string first;
    } bad[] = {
        {{"-x", "m", "o.png"}, "unknown option -x"},
        {{"-ax", "m", "o.png"}, "unknown option -ax"},
        {{"--antialias=1", "m", "o.png"}, "unknown option --antialias=1"},
        {{"m"}, "give a map and an output file"},
        {{"m", "o.png", "p.png"}, "extra operand \"p.png\""},
        {{"", "o.png"}, "empty file name"},
        {{"m", "o.jpg"}, "OUTPUT needs a name ending in .png or .svg, not \"o.jpg\""},
        {{"--scale", "0", "m", "o.png"}, scale + "\"0\""},
        {{"--scale=", "m", "o.png"}, scale + "\"\""},
        {{"--size", "x", "m", "o.png"}, size + "\"x\""},
        // Plain decimal numbers only: no hexadecimal, blanks, signs or exponents.
        {{"--size", "0x10", "m", "o.png"}, size + "\"0x10\""},
        {{"--size", " 16", "m", "o.png"}, size + "\" 16\""},
        {{"--size=+16", "m", "o.png"}, size + "\"+16\""},
        {{"-s", "0x10", "m", "o.png"},
         "option -s needs a number above 0, at most 1024, not \"0x10\""},
        {{"-s 2", "m", "o.png"}, "option -s needs a number above 0, at most 1024, not \" 2\""},
        {{"-s1e1", "m", "o.png"}, "option -s needs a number above 0, at most 1024, not \"1e1\""},
        {{"-s", "1.", "m", "o.png"}, "option -s needs a number above 0, at most 1024, not \"1.\""},
        {{"-s", "inf", "m", "o.png"},
         "option -s needs a number above 0, at most 1024, not \"inf\""},
        {{"--hide", "walls", "m", "o.png"},
         "option --hide needs panels, items, areas, triggers, links, aux or legend, not \"walls\""},
        {{"-s", "2", "--size", "9", "m", "o.png"}, "--scale and --size exclude each other"},
        {{"m", "o.png", "--textures"}, "option --textures needs a folder"},
        {{"m", "o.png", "-s"}, "option -s needs a number above 0, at most 1024"},
    };
    for (const auto &b : bad) {
        const RunResult r = runProgram(RENDER, b.args);
        EXPECT_EQ(r.status, 2) << b.first;
        EXPECT_EQ(r.out, "") << b.first;
        EXPECT_EQ(r.err,
                  "vokkrender: " + b.first + "\nTry 'vokkrender --help' for more information.\n");
    }
    // Options and operands in any order, values glued or apart, "--" before
    // an operand that starts with a dash: each drawing is the same one.
    const WorkFolder t;
    const std::string map = HALL + "/expected.map";
    const std::vector<std::vector<std::string>> same = {
        {"--textures", HALL, "-s", "2", "--hide", "legend", map, "a.png"},
        {map, "--textures=" + HALL, "-s2", "b.png", "--hide=legend"},
        {"--scale=2", "--textures", HALL, "--hide", "legend", "--", map, "c.png"},
    };
    for (const auto &args : same) {
        const RunResult r = runProgram(RENDER, args, {t.dir});
        EXPECT_EQ(r.status, 0) << r.err;
    }
    EXPECT_EQ(readFile(t.path("a.png")), readFile(t.path("b.png")));
    EXPECT_EQ(readFile(t.path("a.png")), readFile(t.path("c.png")));
}

// A record's tooltip is its listing line as XML text, whatever bytes the
// record holds: an exit trigger whose map name has a quote, a markup
// character and a byte that is not UTF-8.
TEST(Vokkrender, SvgTooltipOfOddBytes)
{
    const WorkFolder t;
    std::string odd = readFile(std::string(Z2V_FIXTURES) + "/maps/small.map");
    odd.replace(1076, 4, "a\"<\xff");  // trigger 2's MAP field
    writeFile(t.path("odd.map"), odd);
    const RunResult r = runProgram(RENDER, {"odd.map", "odd.svg"}, {t.dir});
    ASSERT_LE(r.status, 1) << r.err;
    EXPECT_NE(readFile(t.path("odd.svg"))
                  .find("<title>trigger 2 X=620 Y=0 W=24 H=480 ENABLED=1 TEXPAN=-1 "
                        "TYP=TRIGGER_EXIT ACT=ACTIVATE_PLAYERCOLLIDE KEYS=0 | "
                        "MAP=&quot;a\\&quot;&lt;\\xff&quot;\nexit</title>"),
              std::string::npos);
}

TEST(Vokkrender, SvgInChromium)
{
    ASSERT_STRNE(Z2V_CHROMIUM, "") << "chromium is not installed: run scripts/setup-tests.sh";
    const WorkFolder t;
    const RunResult r =
        runProgram(RENDER, {"--textures", HALL, HALL + "/expected.map", t.path("hall.svg")});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string svg = readFile(t.path("hall.svg"));
    // One element per record, its tooltip the record's vokkdump line and,
    // for a trigger, what it does.
    EXPECT_NE(
        svg.find("<g id=\"t0\" class=\"trigger door c3\" data-target=\"p8\"><title>trigger 0 X=48 "
                 "Y=80 W=16 H=32 ENABLED=1 TEXPAN=-1 TYP=TRIGGER_OPENDOOR "
                 "ACT=ACTIVATE_PLAYERPRESS KEYS=0 | PANELID=8 NOSOUND=0 KELT=0\nopen door</title>"),
        std::string::npos);
    size_t titles = 0;
    for (size_t at = svg.find("<title>"); at != std::string::npos; at = svg.find("<title>", at + 1))
        ++titles;
    // Every record (the header on the map's area, textures in a group that
    // draws nothing), and the target area of each switch trigger.
    const std::string listing = readFile(HALL + "/expected.txt");
    EXPECT_NE(svg.find("<g id=\"header\" class=\"header\"><title>header 0 NAME="),
              std::string::npos);
    EXPECT_NE(svg.find("<title>texture 1 NAME=&quot;:walls\\\\brick.png&quot; ANIM=0\n"
                       "texture 1, the level's entry 2</title>"),
              std::string::npos);
    // A panel's tooltip names its texture as the level numbers it, and a
    // striped panel's the file that was looked for.
    ASSERT_EQ(runProgram(RENDER, {"--textures", t.dir, HALL + "/expected.map", t.path("bare.svg")})
                  .status,
              0);
    EXPECT_NE(readFile(t.path("bare.svg"))
                  .find("<title>panel 0 X=0 Y=112 W=32 H=16 TEX=0 TYP=PANEL_WALL ALPHA=0 FLAGS=0\n"
                        "texture 0, the level's entry 1\n"
                        "no image: " +
                        t.dir + "/walls/floor.png not loaded</title>"),
              std::string::npos);
    size_t records = 0, switches = 0;
    for (const std::string &line : splitLines(listing)) {
        records += line.rfind("  ", 0) == 0;
        switches += line.find(" WAIT=") != std::string::npos;
    }
    EXPECT_EQ(titles, records + switches);
    // No network: the only addresses are the namespaces' names.
    for (size_t at = svg.find("http"); at != std::string::npos; at = svg.find("http", at + 1))
        EXPECT_EQ(svg.compare(at, 18, "http://www.w3.org/"), 0) << svg.substr(at, 40);
    EXPECT_EQ(svg.find("<script src"), std::string::npos);

    const RunResult p =
        runProgram(RENDER, {"--textures", HALL, HALL + "/expected.map", t.path("hall.png")});
    ASSERT_EQ(p.status, 0);
    const Picture ref = decodePng(t.path("hall.png"));
    Browser chromium(t, "file://" + t.path("hall.svg"));
    // A window of the picture's size: the SVG fits it at one pixel per pixel.
    ASSERT_TRUE(chromium.open(ref.width, ref.height)) << "Chromium did not load the SVG";
    const Picture shot = chromium.screenshot();
    ASSERT_EQ(shot.width, ref.width);
    ASSERT_EQ(shot.height, ref.height);
    // The picture's points, at the middle of their 5 x 5 blocks, as the PNG has them.
    const auto where = [](int64_t x, int64_t y) {
        return std::pair<int, int>{int((x + HALLX) * 5 + 2), int((y + HALLY) * 5 + 2)};
    };
    for (const Point &q : hallPoints()) {
        const auto [x, y] = where(q.x, q.y);
        EXPECT_TRUE(near(shot.at(x, y), ref.at(x, y), 3))
            << "Chromium: " << q.what << ": " << show(shot.at(x, y)) << ", the PNG has "
            << show(ref.at(x, y));
    }
    // A window of another size: the picture is fitted to it, whole.
    ASSERT_TRUE(chromium.open(ref.width / 2, ref.height / 2));
    const Picture half = chromium.screenshot();
    EXPECT_TRUE(near(half.at(where(56, 104).first / 2, where(56, 104).second / 2), SMALLMEDKIT, 3));
    ASSERT_TRUE(chromium.open(ref.width, ref.height));

    // The pointer on trigger 0 lights up door panel 8, and leaving it puts it back.
    const auto [dx, dy] = where(70, 100);
    const Rgb door = shot.at(dx, dy);
    const Rgb lit = over({255, 255, 0}, 153, door);
    const auto [tx, ty] = where(62, 88);  // clear of the markers moved off its glyph
    ASSERT_TRUE(chromium.movePointer(tx, ty));
    const Picture hover = chromium.screenshot();
    const Rgb after = hover.at(dx, dy);
    EXPECT_TRUE(near(after, lit, 4)) << "door under the hover: " << show(door) << " became "
                                     << show(after) << ", expected " << show(lit);
    const auto [ax, ay] = where(150, 20);
    EXPECT_TRUE(near(hover.at(ax, ay), MAPAREA, 3)) << "the rest stays";
    ASSERT_TRUE(chromium.movePointer(ax, ay));
    const Rgb back = chromium.screenshot().at(dx, dy);
    EXPECT_TRUE(near(back, door, 0)) << show(back) << " after the pointer left, was " << show(door);

    // Zoom and pan, each seen by where the small medkit's disc and the
    // weapon's bar are now. The keys zoom about the middle of the picture.
    const int mx = where(56, 104).first, my = where(56, 104).second;
    const int wx = where(148, 86).first, wy = where(148, 86).second;
    const double cx = double(ref.width) / 2, cy = double(ref.height) / 2;
    const auto seen = [&](double x, double y, Rgb c, const char *what) {
        const Picture now = chromium.screenshot();
        EXPECT_TRUE(near(now.at(int64_t(x), int64_t(y)), c, 3))
            << what << ": " << show(now.at(int64_t(x), int64_t(y))) << " at " << x << "," << y;
        EXPECT_FALSE(near(now.at(mx, my), shot.at(mx, my), 3) &&
                     near(now.at(wx, wy), shot.at(wx, wy), 3))
            << what << ": nothing moved";
    };
    ASSERT_TRUE(chromium.key("+"));
    seen(cx + (mx - cx) * 1.25, cy + (my - cy) * 1.25, SMALLMEDKIT, "after +");
    ASSERT_TRUE(chromium.key("0"));
    EXPECT_TRUE(near(chromium.screenshot().at(mx, my), SMALLMEDKIT, 3)) << "0 resets";
    ASSERT_TRUE(chromium.key("ArrowRight", 39));
    seen(mx - double(ref.height) / 10, my, SMALLMEDKIT, "after the right arrow key");
    ASSERT_TRUE(chromium.key("0"));
    ASSERT_TRUE(chromium.drag(600, 700, 700, 750));
    seen(mx + 100, my + 50, SMALLMEDKIT, "after a drag");
    ASSERT_TRUE(chromium.key("0"));
    ASSERT_TRUE(chromium.wheel(mx, my, -100));  // in, about the pointer: the disc stays
    seen(mx + (wx - mx) * 1.25, my + (wy - my) * 1.25, WEAPON, "after the wheel");
    EXPECT_TRUE(near(chromium.screenshot().at(mx, my), SMALLMEDKIT, 3))
        << "the wheel zooms about the pointer";
    ASSERT_TRUE(chromium.key("0"));

    // A click selects trigger 0: its line in the panel, what it acts on
    // named by kind, its door lit.
    ASSERT_TRUE(chromium.click(tx, ty));
    ASSERT_TRUE(chromium.movePointer(ax, ay));
    EXPECT_EQ(chromium.evaluate("document.querySelector('.info').style.display"), "block");
    const std::string info = chromium.evaluate("document.querySelector('.info').textContent");
    EXPECT_EQ(
        info.rfind("trigger 0 X=48 Y=80 W=16 H=32 ENABLED=1 TEXPAN=-1 TYP=TRIGGER_OPENDOOR "
                   "ACT=ACTIVATE_PLAYERPRESS KEYS=0 | PANELID=8 NOSOUND=0 KELT=0\\nopen door\\n"
                   "acts on the door, panel 8 X=64 Y=80 W=16 H=32 TEX=2",
                   0),
        0u)
        << info;
    EXPECT_TRUE(near(chromium.screenshot().at(dx, dy), lit, 4)) << "the selected trigger's door";
    // A panel's texture: the map's number and the level's entry.
    const auto [px, py] = where(5, 85);
    ASSERT_TRUE(chromium.click(px, py));
    EXPECT_NE(chromium.evaluate("document.querySelector('.info').textContent")
                  .find("TEX=1 TYP=PANEL_WALL ALPHA=0 FLAGS=0\\ntexture 1, the level's entry 2"),
              std::string::npos);
    ASSERT_TRUE(chromium.key("Escape"));
    EXPECT_EQ(chromium.evaluate("document.querySelector('.info').style.display"), "none");

    // The layer boxes: items off, the medkit's place shows what lies under it.
    EXPECT_EQ(chromium.evaluate("document.querySelector('.ui').getAttribute('class')"), "ui");
    chromium.evaluate("document.querySelector('input[data-layer=items]').click(), ''");
    EXPECT_FALSE(near(chromium.screenshot().at(mx, my), SMALLMEDKIT, 40)) << "items still shown";
    chromium.evaluate("document.querySelector('input[data-layer=items]').click(), ''");
    EXPECT_TRUE(near(chromium.screenshot().at(mx, my), SMALLMEDKIT, 3)) << "items back";
}

// The viewer finds what it names: a fragment on load and on change selects
// the record, zooms to it and centres it; a fragment is looked up as an id,
// never as a selector; a click writes the record's id into the address and
// picks the smallest record under the pointer before a link over it; a
// layer switched off leaves nothing of itself on the screen.
TEST(Vokkrender, SvgViewerFindsWhatItNames)
{
    ASSERT_STRNE(Z2V_CHROMIUM, "") << "chromium is not installed: run scripts/setup-tests.sh";
    const WorkFolder t;
    ASSERT_EQ(
        runProgram(RENDER, {"--textures", HALL, HALL + "/expected.map", t.path("hall.svg")}).status,
        0);
    const std::string url = "file://" + t.path("hall.svg");
    // Whether a record's centre on the screen is the window's, to a pixel
    // or two (the window is sized after the picture has loaded).
    const std::string centred =
        "(function (id) { var r = document.getElementById(id).getBoundingClientRect();"
        " return Math.abs(r.left + r.width / 2 - innerWidth / 2) <= 2 &&"
        " Math.abs(r.top + r.height / 2 - innerHeight / 2) <= 2; })";
    const std::string middle =
        "(function (id) { var r = document.getElementById(id).getBoundingClientRect();"
        " return Math.round(r.left + r.width / 2) + ',' + Math.round(r.top + r.height / 2); })";
    const std::string selected = "Array.from(document.querySelectorAll('.sel')).map(function (e) {"
                                 " return e.id || e.tagName; }).join(' ')";
    const std::string zoom = "document.querySelector('.view').getAttribute('transform') || 'none'";
    // The picture loaded and its viewer running (the page may still be on
    // its way from the blank one it starts as).
    const std::string viewer =
        "document.readyState === 'complete' && !!document.documentElement.vokkSelect";
    {
        Browser chromium(t, url + "#t0");
        ASSERT_TRUE(chromium.open(1040, 1288));
        ASSERT_TRUE(chromium.waitFor(viewer, 10));
        ASSERT_TRUE(chromium.waitFor("document.getElementById('t0').classList.contains('sel')", 5))
            << chromium.evaluate(selected);
        // Trigger 0 is 16 x 32 map pixels, 80 x 160 on the screen at the
        // start: zoomed so that it takes a quarter of the window's height,
        // 2.0125 times.
        EXPECT_EQ(
            chromium.evaluate("String(Math.abs(+(" + zoom + ").split(/[( ]/)[1] - 2.0125) < 1e-6)"),
            "true")
            << chromium.evaluate(zoom);
        EXPECT_EQ(chromium.evaluate("String(" + centred + "('t0'))"), "true") << "not centred";
        // Another fragment, later: that record instead.
        chromium.evaluate("location.hash = '#p8', ''");
        ASSERT_TRUE(chromium.waitFor("document.getElementById('p8').classList.contains('sel')", 5));
        EXPECT_EQ(chromium.evaluate(selected), "p8");
        EXPECT_EQ(chromium.evaluate("String(" + centred + "('p8'))"), "true") << "not centred";
        // A switch's panel names what its target area takes in.
        chromium.evaluate("location.hash = '#t2', ''");
        ASSERT_TRUE(chromium.waitFor("document.getElementById('t2').classList.contains('sel')", 5));
        const std::string info = chromium.evaluate("document.querySelector('.info').textContent");
        EXPECT_NE(
            info.find(
                "\\nacts on target of trigger 2: takes in triggers 3 (press), 4 (switch off)"),
            std::string::npos)
            << info;
    }
    EXPECT_NE(
        readFile(t.path("hall.svg"))
            .find("<g id=\"s5\" class=\"target aux\"><title>target of trigger 5: takes in triggers "
                  "10 (on/off), 11 (open door), 12 (close trap)</title>"),
        std::string::npos);
    // Fragments that are no ids select nothing and throw nothing.
    for (const char *fragment : {"%22", "x%22%5D,script,%5Bid=%22y", "%"}) {
        Browser chromium(t, url + "#" + fragment);
        ASSERT_TRUE(chromium.open(1040, 1288)) << fragment;
        ASSERT_TRUE(chromium.waitFor(viewer, 10)) << fragment;
        EXPECT_EQ(chromium.evaluate(selected), "") << fragment;
        EXPECT_TRUE(chromium.waitFor("(document.documentElement.vokkSelect('x\"],script,[id=\"y'), "
                                     "document.documentElement.vokkSelect('\"'), "
                                     "document.querySelector('.sel') === null)",
                                     5))
            << fragment;
    }
    {
        // One browser at a time: they share the profile folder.
        Browser chromium(t, url);
        ASSERT_TRUE(chromium.open(1040, 1288));
        ASSERT_TRUE(chromium.waitFor(viewer, 10));
        // Door panel 8's middle, where trigger 0's arrowhead ends: the panel.
        const std::string p = chromium.evaluate(middle + "('p8')");
        ASSERT_NE(p.find(','), std::string::npos) << p;
        const int px = std::stoi(p), py = std::stoi(p.substr(p.find(',') + 1));
        EXPECT_EQ(chromium.evaluate("document.elementsFromPoint(" + std::to_string(px) + "," +
                                    std::to_string(py) +
                                    ")[0].parentNode.classList.contains('link') + ''"),
                  "true")
            << "the arrowhead is on top there";
        ASSERT_TRUE(chromium.click(px, py));
        EXPECT_EQ(chromium.evaluate(selected), "p8");
        EXPECT_EQ(chromium.evaluate("location.hash"), "#p8");
        EXPECT_EQ(chromium.evaluate(zoom), "none") << "a click does not zoom";
        // Off with the strip above the map: nothing of it is left on the screen,
        // the target areas there of triggers on the map included.
        const std::string strip =
            "(function () { var top = document.getElementById('header')"
            ".getBoundingClientRect().top, n = 0;"
            " document.querySelectorAll('.view [id], .view .link').forEach(function (e) {"
            " var r = e.getBoundingClientRect();"
            " if (r.width > 0 && r.bottom <= top) n++; }); return String(n); })()";
        EXPECT_NE(chromium.evaluate(strip), "0");
        chromium.evaluate("document.querySelector('input[data-layer=aux]').click(), ''");
        EXPECT_EQ(chromium.evaluate(strip), "0");
    }

    // Drawn at half size, the triggers are too small for their glyphs (8
    // pixels across, 14 needed): each glyph comes back once zoomed in
    // enough, trigger 0's at twice the size, inside its area.
    ASSERT_EQ(runProgram(RENDER, {"-s", "0.5", "--hide", "legend", "--textures", HALL,
                                  HALL + "/expected.map", t.path("half.svg")})
                  .status,
              0);
    const std::string half = readFile(t.path("half.svg"));
    // No glyph drawn at this scale: the only dots are those of the labels,
    // a step number in the middle of a strip cell too small for its glyph
    // (until the zoom brings the glyph back) and those kept for a zoom that
    // has room for them in a corner, trigger 0's USE at 8 times (a font
    // pixel a quarter of a map pixel).
    const auto count = [&half](const std::string &what) {
        size_t n = 0;
        for (size_t at = half.find(what); at != std::string::npos; at = half.find(what, at + 1))
            ++n;
        return n;
    };
    EXPECT_GT(count("<g class=\"lod-off z"), 0u);
    EXPECT_EQ(count("<path d=") - count("<symbol id=\"gl"),
              count("<g class=\"lod z") + count("<g class=\"lod-off z"))
        << "a glyph drawn at this scale";
    EXPECT_NE(
        half.find(
            "<g class=\"lod z3\" transform=\"translate(59.25 80.5) scale(0.25)\"><rect x=\"-1\" "
            "y=\"-1\" width=\"19\" height=\"9\" fill=\"#101010\" fill-opacity=\"0.753\"/><path "
            "d=\"M0 0h1"),
        std::string::npos);
    EXPECT_NE(half.find("<use href=\"#gl79\" class=\"lod z1\" x=\"48\" y=\"80\" width=\"16\" "
                        "height=\"32\"/>"),
              std::string::npos);
    Browser small(t, "file://" + t.path("half.svg"));
    ASSERT_TRUE(small.open(104, 112));  // the picture's size: a picture pixel a screen pixel
    ASSERT_TRUE(small.waitFor(viewer, 10));
    const std::string glyph = "getComputedStyle(document.querySelector('#t0 .lod')).display";
    // Once the window has taken the picture's size (the glyphs follow it).
    EXPECT_TRUE(small.waitFor(glyph + " === 'none'", 5)) << small.evaluate(glyph);
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(small.key("+"));
    EXPECT_EQ(small.evaluate(glyph), "none") << "shown before the area is 14 pixels across";
    ASSERT_TRUE(small.key("+"));
    EXPECT_EQ(small.evaluate(glyph), "inline");
    EXPECT_EQ(
        small.evaluate(
            "(function () { var g = document.querySelector('#t0 .lod').getBoundingClientRect(),"
            " t = document.querySelector('#t0 rect').getBoundingClientRect();"
            " return String(g.width > 2 && g.left > t.left && g.right < t.right &&"
            " g.top > t.top && g.bottom < t.bottom); })()"),
        "true");
}

}  // namespace
