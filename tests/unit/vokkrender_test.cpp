// vokkrender's own rules, away from any file: where a texture's image is
// looked for, and how the picture is placed and sized.
#include <gtest/gtest.h>

#include <string>

#include "vokkrender/scene.h"

namespace {

TEST(VokkrenderTexturePath, FollowsTheConvertersRule)
{
    const struct {
        std::string stored, dir, path;
    } cases[] = {
        {":walls\\brick.png", "", "walls/brick.png"},
        {":walls\\brick.png", "maps", "maps/walls/brick.png"},
        {":walls\\brick.png", "maps/", "maps/walls/brick.png"},
        {"no colon.png", "d", "d/no colon.png"},  // only a leading ':' goes
        {"::x.png", "", ":x.png"},
        {":/abs\\x.png", "d", "/abs/x.png"},
        {":", "d", ""},
        {"", "d", ""},
        {std::string(":a\0b", 4), "d", ""},  // a name holding a zero byte names no file
    };
    for (const auto &c : cases)
        EXPECT_EQ(texturePath(c.stored, c.dir), c.path) << c.stored << " in " << c.dir;
}

MapModel mapOf(int64_t width, int64_t height)
{
    MapModel m;
    m.haveHeader = true;
    m.width = width;
    m.height = height;
    return m;
}

TEST(VokkrenderScene, DefaultScaleFitsAndThePixelLimitHolds)
{
    Options o;
    o.hidden = unsigned(Hide::legend);
    const struct {
        int64_t w, h;
        double scale;
        int64_t pw, ph;
    } cases[] = {
        {100, 50, 1, 116, 66},                  // small maps are not enlarged
        {4080, 2032, 0.5, 2048, 1024},          // fitted into 2048
        {65520, 16, 1.0 / 16, 4096, 2},         // never below 1/16
    };
    for (const auto &c : cases) {
        const MapModel m = mapOf(c.w, c.h);
        const Scene s = makeScene(m, o);
        EXPECT_DOUBLE_EQ(s.scale, c.scale) << c.w;
        EXPECT_EQ(s.width, c.pw) << c.w;
        EXPECT_EQ(s.height, c.ph) << c.w;
    }
    // 8192 x 8192 pixels is the most; one row more is refused.
    Options big = o;
    big.scale = 1;
    const MapModel most = mapOf(8192 - 16, 8192 - 16), over = mapOf(8192 - 16, 8193 - 16);
    EXPECT_EQ(makeScene(most, big).height, 8192);
    try {
        (void)makeScene(over, big);
        ADD_FAILURE() << "no pixel limit";
    } catch (const PixelLimitError &e) {
        EXPECT_STREQ(e.what(), "the picture would be 8192 x 8193 pixels; use --scale or --size");
    }
}

// --size N: the whole picture within N x N, every legend entry whole inside
// it, or no legend at all when N is narrower than its widest entry or too
// low for its rows.
TEST(VokkrenderScene, SizeHoldsTheLegend)
{
    for (const auto &[w, h] : {std::pair<int64_t, int64_t>{192, 208}, {4000, 100}, {100, 4000}})
        for (int64_t n = 40; n <= 600; n += 7) {
            Options o;
            o.size = n;
            const MapModel m = mapOf(w, h);
            const Scene s = makeScene(m, o);
            EXPECT_LE(s.width, n) << w << "x" << h << " in " << n;
            EXPECT_LE(s.height, n) << w << "x" << h << " in " << n;
            EXPECT_EQ(s.legend.empty(), n < legendMinWidth() || legendHeight(double(n)) >= n)
                << w << "x" << h << " in " << n;
            if (n >= 400) {
                EXPECT_FALSE(s.legend.empty()) << n;
            }
            for (const LegendEntry &e : s.legend) {
                EXPECT_LE(e.x + 16 + int64_t(e.label.size()) * GLYPH_ADVANCE, s.width) << e.label;
                EXPECT_LE(e.y + LEGEND_ROW, s.height) << e.label << " in " << n;
                EXPECT_GE(e.y, s.mapHeight) << e.label;
            }
        }
}

// Links: the arrowhead's tip at the target's centre, inside the target;
// links on top of one another set apart sideways; a missing panel or a
// target of no size is broken.
TEST(VokkrenderScene, Links)
{
    MapModel m = mapOf(200, 100);
    m.panels = {{{100, 0, 20, 40}, 0, 1, 0}, {{140, 0, 0, 40}, 0, 1, 0}};
    m.panelIds = 2;
    TriggerRec door;
    door.r = {0, 0, 20, 40};
    door.hasPanel = true;
    door.panelId = 0;
    TriggerRec same = door, missing = door, empty = door, zeroTarget;
    missing.panelId = 7;
    empty.panelId = 1;
    zeroTarget.r = {0, 50, 10, 10};
    zeroTarget.hasTarget = true;
    zeroTarget.target = {50, 50, 0, 10};
    m.triggers = {door, same, missing, empty, zeroTarget};
    Options o;
    o.scale = 1;
    o.hidden = unsigned(Hide::legend);
    const Scene s = makeScene(m, o);
    const std::vector<Link> l = links(s);
    ASSERT_EQ(l.size(), 5u);
    // Picture coordinates are map coordinates + 8 (the margin) at scale 1.
    EXPECT_DOUBLE_EQ(l[0].to.x, 118);
    EXPECT_DOUBLE_EQ(l[0].to.y, 28);
    EXPECT_DOUBLE_EQ(arrowHead(l[0])[0].x, 118);
    EXPECT_LT(lineEnd(l[0]).x, 118 - 5);
    EXPECT_GT(lineEnd(l[0]).x, 108);  // the line stops inside the panel, under the arrowhead
    EXPECT_DOUBLE_EQ(l[1].from.x, l[0].from.x);
    EXPECT_DOUBLE_EQ(l[1].to.x, l[0].to.x);
    EXPECT_GE(std::abs(l[1].from.y - l[0].from.y), LINK_WIDTH + 1.0) << "set apart";
    EXPECT_FALSE(l[0].broken || l[1].broken);
    EXPECT_TRUE(l[2].broken && l[3].broken && l[4].broken);
    EXPECT_DOUBLE_EQ(l[2].from.x, 18);  // the cross at the source's centre
}

} // namespace
