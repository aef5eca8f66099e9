// vokkrender's own rules, away from any file: where a texture's image is
// looked for, and how the picture is placed and sized.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "format/format.h"
#include "mapread/source.h"
#include "vokkrender/scene.h"
#include "vokkrender/svg.h"

using namespace zarn2vokk;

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
        {100, 50, 9, 1044, 594},         // small maps enlarged to about 1000 wide
        {192, 208, 5, 1040, 1120},       // the bundled example's size
        {600, 1900, 1, 616, 1916},       // never beyond 2048
        {2032, 100, 1, 2048, 116},       // wide enough at scale 1
        {4080, 2032, 0.5, 2048, 1024},   // fitted into 2048
        {65520, 16, 1.0 / 16, 4096, 2},  // not below 1/16 while that fits
        // Below it as far as the pixel limit takes: 2^26 pixels on a side at
        // 1/16 is too many, and the largest scale that fits to three digits
        // is 0.0149 (999.9 k pixels wide).
        {67108848, 16, 0.0149, 999923, 1},
    };
    for (const auto &c : cases) {
        const MapModel m = mapOf(c.w, c.h);
        const Scene s = makeScene(m, o);
        EXPECT_DOUBLE_EQ(s.scale, c.scale) << c.w;
        EXPECT_EQ(s.width, c.pw) << c.w;
        EXPECT_EQ(s.height, c.ph) << c.w;
    }
    // 8192 x 8192 pixels is the most; one row more is refused at that
    // --scale, naming the scale that fits.
    Options big = o;
    big.scale = 1;
    const MapModel most = mapOf(8192 - 16, 8192 - 16), over = mapOf(8192 - 16, 8193 - 16);
    EXPECT_EQ(makeScene(most, big).height, 8192);
    try {
        (void)makeScene(over, big);
        ADD_FAILURE() << "no pixel limit";
    } catch (const PixelLimitError &e) {
        EXPECT_EQ(e.limit.height, 8193);
        EXPECT_EQ(pixelLimitText(e.limit),
                  "the picture would be 8192 x 8193 pixels; --scale 0.999 fits");
    }
}

// --size N: the whole picture within N x N, every legend entry whole inside
// it, or no legend at all when N is narrower than its widest entry or too
// low for its rows.
TEST(VokkrenderScene, SizeHoldsTheLegend)
{
    for (const auto &[w, h] : {std::pair<int64_t, int64_t>{192, 208}, {4000, 100}, {100, 4000}})
        for (int64_t n = 40; n <= 1600; n += 13) {
            Options o;
            o.size = n;
            MapModel m = mapOf(w, h);
            m.panels = {{{0, 0, 16, 16}, 0, PANEL_WALL, 0}, {{16, 0, 16, 16}, 0, PANEL_WATER, 0}};
            m.items = {{0, 0, ITEM_MEDKIT_LARGE}, {16, 0, ITEM_WEAPON_PLASMA}};
            const Scene s = makeScene(m, o);
            EXPECT_LE(s.width, n) << w << "x" << h << " in " << n;
            EXPECT_LE(s.height, n) << w << "x" << h << " in " << n;
            const std::vector<LegendEntry> e = legendEntries(s);
            ASSERT_EQ(e.size(), 5u);  // wall, water, no image (no texture block), two items
            const int ui = uiFactor(double(n));
            EXPECT_EQ(s.legend.empty(),
                      n < legendMinWidth(e, ui) || legendHeight(e, ui, double(n)) >= n)
                << w << "x" << h << " in " << n;
            if (n >= 400) {
                EXPECT_FALSE(s.legend.empty()) << n;
            }
            for (const LegendEntry &l : s.legend) {
                EXPECT_LE(l.x + (16 + int64_t(l.label.size()) * GLYPH_ADVANCE) * s.ui, s.width)
                    << l.label;
                EXPECT_LE(l.y + LEGEND_ROW * s.ui, s.height) << l.label << " in " << n;
                EXPECT_GE(l.y, s.mapHeight) << l.label;
            }
        }
}

// The legend names what the map holds and nothing else, each look once.
TEST(VokkrenderScene, LegendOfWhatTheMapHolds)
{
    MapModel m = mapOf(64, 64);
    m.panels = {{{0, 0, 16, 16}, 0, PANEL_LIFTUP, PANEL_FLAG_HIDE}};
    m.panelIds = 1;
    m.items = {{0, 0, ITEM_ARMOR_BLUE}, {16, 0, ITEM_AMMO_SHELLS}, {32, 0, ITEM_AMMO_CELL}};
    m.areas = {{0, 16, AREA_PLAYERPOINT1}};
    TriggerRec open, close;
    open.typ = TRIGGER_OPENDOOR;
    open.hasPanel = true;
    open.panelId = 0;
    close = open;
    close.typ = TRIGGER_CLOSEDOOR;
    close.enabled = false;
    m.triggers = {open, close};
    Options o;
    const Scene s = makeScene(m, o);
    std::vector<std::string> labels;
    for (const LegendEntry &e : s.legend)
        labels.push_back(e.label);
    EXPECT_EQ(labels, (std::vector<std::string>{"lift", "hidden", "open door", "close door",
                                                "disabled", "link", "closing link", "blue armour",
                                                "ammunition", "player 1"}));
    o.hidden = unsigned(Hide::items) | unsigned(Hide::links) | unsigned(Hide::triggers);
    labels.clear();
    for (const LegendEntry &e : makeScene(m, o).legend)
        labels.push_back(e.label);
    EXPECT_EQ(labels, (std::vector<std::string>{"lift", "hidden", "player 1"}));
}

// A texture that the page only sized by its header is hatched like a missing
// one, but the legend says which it is: its own entry, shown only when a
// drawn panel shows such a texture.
TEST(VokkrenderScene, LegendOfTexturesSizedOnly)
{
    MapModel m = mapOf(64, 64);
    m.textures = {"no/such/a.pcx", "no/such/b.png"};
    m.panels = {{{0, 0, 16, 16}, 0, PANEL_WALL, 0},
                {{16, 0, 16, 16}, 1, PANEL_WALL, 0},
                {{32, 0, 0, 16}, 1, PANEL_WALL, 0}};
    const Options o;  // held by reference in the scene
    const auto labels = [](const Scene &s) {
        std::vector<std::string> l;
        for (const LegendEntry &e : legendEntries(s))
            l.push_back(e.label);
        return l;
    };
    const struct {
        bool sizedA, sizedB;
        std::vector<std::string> labels;
    } cases[] = {
        {false, false, {"wall", "no image"}},
        {true, false, {"wall", "no image", "sized by header, not drawn"}},
        {true, true, {"wall", "sized by header, not drawn"}},
    };
    for (const auto &c : cases) {
        Scene s = makeScene(m, o);
        ASSERT_EQ(s.sizedOnly, (std::vector<bool>{false, false}));  // files that do not open
        s.sizedOnly = {c.sizedA, c.sizedB};
        EXPECT_EQ(labels(s), c.labels) << c.sizedA << c.sizedB;
    }
    // Only panels drawn count: not one of no area.
    m.panels = {{{0, 0, 16, 16}, 0, PANEL_WALL, 0}, {{32, 0, 0, 16}, 1, PANEL_WALL, 0}};
    Scene s = makeScene(m, o);
    s.sizedOnly = {false, true};
    EXPECT_EQ(labels(s), (std::vector<std::string>{"wall", "no image"}));
}

// Looks the reader must tell apart differ in colour; kinds that play alike
// share one; delays read in seconds.
TEST(VokkrenderStyle, LooksAndDelays)
{
    const auto differ = [](Rgba a, Rgba b) { return a.r != b.r || a.g != b.g || a.b != b.b; };
    EXPECT_TRUE(differ(triggerLook(TRIGGER_OPENDOOR, false).colour,
                       triggerLook(TRIGGER_CLOSEDOOR, false).colour));
    EXPECT_TRUE(
        differ(triggerLook(TRIGGER_PRESS, false).colour, triggerLook(TRIGGER_PRESS, true).colour));
    EXPECT_TRUE(
        differ(triggerLook(TRIGGER_ON, false).colour, triggerLook(TRIGGER_OFF, false).colour));
    EXPECT_TRUE(triggerLook(TRIGGER_CLOSETRAP, false).closes);
    EXPECT_FALSE(triggerLook(TRIGGER_OPENDOOR, false).closes);
    EXPECT_TRUE(differ(itemLook(ITEM_ARMOR_GREEN).colour, itemLook(ITEM_ARMOR_BLUE).colour));
    EXPECT_STRNE(itemLook(ITEM_JETPACK).label, itemLook(ITEM_INVIS).label);
    EXPECT_STREQ(itemLook(ITEM_WEAPON_BFG).label, itemLook(ITEM_WEAPON_SAW).label);
    EXPECT_STRNE(itemLook(ITEM_WEAPON_BFG).label, itemLook(ITEM_AMMO_ROCKET).label);
    const struct {
        int64_t ticks;
        const char *label;
    } delays[] = {{0, ""}, {-3, ""}, {35, "1 s"}, {178, "5 s"}, {10714, "300 s"}, {20, "0.6 s"}};
    for (const auto &d : delays)
        EXPECT_EQ(delayLabel(d.ticks), d.label) << d.ticks;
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

}  // namespace

// No marker of the bundled example covers a trigger's glyph, at scale 1 or
// by default (enlarged 5 times), though several lie on them in the map.
TEST(VokkrenderScene, NoMarkerCoversAGlyph)
{
    mapread::FileSource file(std::string(Z2V_CASES) + "/../../examples/hall/expected.map");
    const MapModel m = readModel(file);
    for (const double scale : {1.0, 0.0}) {
        Options o;
        o.scale = scale;
        const Scene s = makeScene(m, o);
        const MarkerPlaces places(s);
        size_t glyphs = 0, moved = 0;
        for (const TriggerRec &t : m.triggers) {
            double x0, y0, x1, y1;
            if (!glyphBox(s, t, x0, y0, x1, y1))
                continue;
            ++glyphs;
            for (const bool items : {true, false}) {
                const std::vector<PointRec> &points = items ? m.items : m.areas;
                for (size_t i = 0; i < points.size(); ++i) {
                    const Look l = items ? itemLook(points[i].typ) : areaLook(points[i].typ);
                    const double r = places.reach(scaled(l.shape, s.mark));
                    const Pt at = items ? places.item(i) : places.area(i);
                    EXPECT_FALSE(at.x + r > x0 && at.x - r < x1 && at.y + r > y0 && at.y - r < y1)
                        << (items ? "item " : "area ") << i << " on a glyph at scale " << s.scale;
                    moved += at.x != s.px(double(points[i].x) + 8) ||
                             at.y != s.py(double(points[i].y) + 8);
                }
            }
        }
        EXPECT_GT(glyphs, 10u);
        EXPECT_GT(moved, 0u) << "nothing to move: the test shows nothing";
    }
}

// A crowd of markers on one glyph: the first are moved off it, one that
// finds no room within a few pushes stays where the map has it, and the
// placing ends (every marker pushed on past all those before it took
// minutes on a crowded level at a small scale).
TEST(VokkrenderScene, CrowdedMarkersPlacedInFewPushes)
{
    MapModel m = mapOf(400, 400);
    TriggerRec t;
    t.r = {160, 160, 64, 64};
    t.typ = TRIGGER_TELEPORT;
    m.triggers = {t};
    m.items.assign(3000, PointRec{180, 180, 11});
    Options o;
    o.scale = 1;
    o.hidden = unsigned(Hide::legend);
    const Scene s = makeScene(m, o);
    const MarkerPlaces places(s);
    const Pt home{s.px(180 + 8), s.py(180 + 8)};
    size_t moved = 0;
    for (size_t i = 0; i < m.items.size(); ++i)
        moved += places.item(i).x != home.x || places.item(i).y != home.y;
    EXPECT_GE(moved, 4u);
    EXPECT_LT(moved, 200u);
    EXPECT_EQ(places.item(m.items.size() - 1).x, home.x);
    EXPECT_EQ(places.item(m.items.size() - 1).y, home.y);
}

// At the default scale of a large map, where its triggers are a pixel or
// two across, the strip's step numbers and the USE and SHOT tags are not
// dropped: each has its place in the picture, or, in the SVG, at a zoom of
// at most 2^8, its dark box inside the area zoomed as much.
TEST(VokkrenderScene, StepsAndTagsKeptAtEveryDefaultScale)
{
    for (const int64_t width : {4096, 65536, 152025, 20000000}) {
        MapModel m = mapOf(width, 1742);
        const int64_t n = 300;
        for (int64_t i = 0; i < n; ++i) {
            // A trigger on the map presses a strip cell, which presses another.
            TriggerRec press;
            press.r = {i * (width / n), 800, 32, 24};
            press.typ = TRIGGER_PRESS;
            press.act = i % 2 ? ACTIVATE_PLAYERPRESS : ACTIVATE_PLAYERPRESS | ACTIVATE_SHOT;
            press.hasTarget = true;
            press.target = {i * 32, -32, 16, 16};
            TriggerRec first = press, second = press;
            first.r = press.target;
            first.act = 0;
            first.target = {i * 32, -64, 16, 16};
            second.r = first.target;
            second.act = 0;
            second.hasTarget = false;
            second.typ = TRIGGER_OPENDOOR;
            m.triggers.insert(m.triggers.end(), {press, first, second});
        }
        const Options options;  // the scene holds its options by reference
        const Scene s = makeScene(m, options);
        ASSERT_EQ(s.steps.size(), m.triggers.size());
        size_t zoomed = 0;
        for (size_t i = 0; i < m.triggers.size(); ++i) {
            const TriggerRec &t = m.triggers[i];
            const std::string step = s.steps[i] > 0 ? std::to_string(s.steps[i]) : "";
            const std::string tag = activationLabel(t.act);
            EXPECT_EQ(step.empty(), i % 3 == 0) << i;
            for (const bool isTag : {false, true}) {
                const std::string &label = isTag ? tag : step;
                if (label.empty())
                    continue;
                if ((isTag ? activationPlace(s, t, tag, step) : stepPlace(s, t, step)).size > 0)
                    continue;
                const int zoom = labelZoom(s, t, isTag, label, isTag ? step : "");
                ASSERT_GT(zoom, 0)
                    << "trigger " << i << "'s " << label << " dropped at scale " << s.scale;
                const Glyph g = zoomedLabel(s, t, isTag, label, isTag ? step : "", zoom);
                const double f = std::ldexp(1.0, zoom);
                EXPECT_GE(double(g.x - 1), std::ceil(s.px(double(t.r.x)) * f - 0.5)) << i;
                EXPECT_GE(double(g.y - 1), std::ceil(s.py(double(t.r.y)) * f - 0.5)) << i;
                EXPECT_LE(double(g.x + int64_t(label.size()) * GLYPH_ADVANCE),
                          std::ceil(s.px(double(t.r.x + t.r.w)) * f - 0.5))
                    << i;
                EXPECT_LE(double(g.y + GLYPH_HEIGHT + 1),
                          std::ceil(s.py(double(t.r.y + t.r.h)) * f - 0.5))
                    << i;
                ++zoomed;
            }
        }
        EXPECT_GT(zoomed, size_t(n)) << "nothing left for the zoom at " << width;
    }
}

// A tag with no room beside a step number that stays in its corner comes
// back once zoomed in, clear of that step as the zoom draws it, and inside
// the area.
TEST(VokkrenderScene, ATagBesideAStepComesBackZoomed)
{
    const struct {
        int64_t width;
        int step;
        bool zoomed;  // false: the tag is drawn at the picture's scale
    } cases[] = {
        {40, 123, true}, {45, 123, true}, {46, 123, false}, {40, 7, false}, {45, 1000, true}};
    for (const auto &c : cases) {
        MapModel m = mapOf(1000, 1000);
        TriggerRec shot;
        shot.r = {100, 100, c.width, 42};
        shot.typ = TRIGGER_PRESS;
        shot.act = ACTIVATE_SHOT;
        m.triggers = {shot};
        Options o;
        o.scale = 1;
        o.hidden = unsigned(Hide::legend);
        Scene s = makeScene(m, o);
        s.steps = {c.step};
        const std::string step = std::to_string(c.step);
        const Glyph stepAt = stepPlace(s, shot, step);
        ASSERT_GT(stepAt.size, 0) << c.width;
        ASSERT_GT(triggerGlyph(s, shot).size, 0) << c.width;
        const LabelZooms z = labelZooms(s, 0);
        EXPECT_EQ(z.step, 0) << c.width << ": the step stays in its corner";
        EXPECT_EQ(activationPlace(s, shot, "SHOT", step).size > 0, !c.zoomed) << c.width;
        if (!c.zoomed) {
            EXPECT_EQ(z.tag, 0) << c.width;
            continue;
        }
        ASSERT_GT(z.tag, 0) << c.width << " " << c.step << ": the tag is lost";
        const Glyph g = zoomedLabel(s, shot, true, "SHOT", step, z.tag);
        const double f = std::ldexp(1.0, z.tag);
        const double stepEnd =
            double(stepAt.x + int64_t(step.size()) * GLYPH_ADVANCE * stepAt.size) * f;
        EXPECT_GE(double(g.x - 1), stepEnd) << c.width << ": over the step";
        EXPECT_LE(double(g.x + 4 * GLYPH_ADVANCE), s.px(double(shot.r.x + shot.r.w)) * f)
            << c.width;
        // The least zoom that leaves it room.
        if (z.tag > 1) {
            const Glyph before = zoomedLabel(s, shot, true, "SHOT", step, z.tag - 1);
            EXPECT_TRUE(before.size == 0 || double(before.x - 1) < stepEnd / 2) << c.width;
        }
    }
}

// A strip trigger as wide as a map can be is held once, not once per
// 32-pixel column (67 million of them, gigabytes), and still takes its step.
TEST(VokkrenderScene, AWideStripTriggerTakesItsStep)
{
    MapModel m = mapOf(1000, 1000);
    TriggerRec wide, narrow, press;
    wide.r = {0, -32, 2147483647, 16};
    wide.typ = TRIGGER_OPENDOOR;
    narrow.r = {1000000000, -64, 16, 16};
    narrow.typ = TRIGGER_OPENDOOR;
    press.r = {0, 0, 32, 24};
    press.typ = TRIGGER_PRESS;
    press.hasTarget = true;
    press.target = {1000000000, -64, 16, 48};
    m.triggers = {wide, narrow, press};
    EXPECT_EQ(auxSteps(m), (std::vector<int>{1, 1, 0}));
}

// The panel kinds' colours and the armours' (which lie on water and acid)
// stay apart for the common colour-vision deficiencies: each pair at least
// 12 apart (CIE 1976 Lab) as seen normally and under a full protanopia,
// deuteranopia and tritanopia (the simulation matrices of Machado, Oliveira
// and Fernandes, 2009, on linear RGB).
TEST(VokkrenderStyle, KindColoursStayApartForEveryColourVision)
{
    using Matrix = std::array<std::array<double, 3>, 3>;
    const std::pair<const char *, Matrix> visions[] = {
        {"normal", {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}},
        {"protanopia",
         {{{0.152286, 1.052583, -0.204868},
           {0.114503, 0.786281, 0.099216},
           {-0.003882, -0.048116, 1.051998}}}},
        {"deuteranopia",
         {{{0.367322, 0.860646, -0.227968},
           {0.280085, 0.672501, 0.047413},
           {-0.011820, 0.042940, 0.968881}}}},
        {"tritanopia",
         {{{1.255528, -0.076749, -0.178779},
           {-0.078411, 0.930809, 0.147602},
           {0.004733, 0.691367, 0.303900}}}},
    };
    const auto linear = [](double v) {
        v /= 255;
        return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    // A colour as seen under m, in Lab.
    const auto seen = [&](Rgba c, const Matrix &m) {
        const double in[3] = {linear(c.r), linear(c.g), linear(c.b)};
        double l[3];
        for (size_t i = 0; i < 3; ++i)
            l[i] = std::clamp(m[i][0] * in[0] + m[i][1] * in[1] + m[i][2] * in[2], 0.0, 1.0);
        const double x = (0.4124 * l[0] + 0.3576 * l[1] + 0.1805 * l[2]) / 0.95047;
        const double y = 0.2126 * l[0] + 0.7152 * l[1] + 0.0722 * l[2];
        const double z = (0.0193 * l[0] + 0.1192 * l[1] + 0.9505 * l[2]) / 1.08883;
        const auto f = [](double t) {
            return t > 0.008856 ? std::cbrt(t) : 7.787 * t + 16.0 / 116;
        };
        return std::array<double, 3>{116 * f(y) - 16, 500 * (f(x) - f(y)), 200 * (f(y) - f(z))};
    };
    std::vector<std::pair<std::string, Rgba>> kinds;
    for (int k = 0; k < 10; ++k)
        kinds.push_back({panelKindName(PanelKind(k)), panelColour(PanelKind(k))});
    for (const int64_t item : {int64_t(ITEM_ARMOR_GREEN), int64_t(ITEM_ARMOR_BLUE)})
        kinds.push_back({itemLook(item).label, itemLook(item).colour});
    for (const auto &[vision, m] : visions)
        for (size_t a = 0; a < kinds.size(); ++a)
            for (size_t b = a + 1; b < kinds.size(); ++b) {
                const auto p = seen(kinds[a].second, m), q = seen(kinds[b].second, m);
                const double d = std::hypot(p[0] - q[0], p[1] - q[1], p[2] - q[2]);
                EXPECT_GE(d, 12) << kinds[a].first << " and " << kinds[b].first << " under "
                                 << vision;
            }
}
