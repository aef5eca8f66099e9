// The PNG drawn band by band: whatever the bands' height and the number of
// threads, the rows are those of the whole picture, and the file's bytes
// those of libpng's own writer given the whole picture.
#include <gtest/gtest.h>

#include <cstdio>
#include <png.h>
#include <string>
#include <vector>

#include "format/format.h"
#include "mapread/source.h"
#include "vokkrender/png.h"
#include "vokkrender/rasterize.h"
#include "vokkrender/scene.h"

using namespace zarn2vokk;

namespace {

MapModel example()
{
    mapread::FileSource file(std::string(Z2V_CASES) + "/../../examples/hall/expected.map");
    return readModel(file);
}

// A map whose shapes cross many bands: a long closing (dashed) link, a
// teleport's destination, a broken link's cross, a hidden lift, labels.
MapModel crossing()
{
    MapModel m;
    m.haveHeader = true;
    m.width = 400;
    m.height = 600;
    m.panels = {{{300, 540, 40, 40}, 0, PANEL_CLOSEDOOR, 0},
                {{20, 300, 60, 90}, 0, PANEL_LIFTUP, PANEL_FLAG_HIDE}};
    m.panelIds = 2;
    TriggerRec close;
    close.r = {10, 10, 80, 80};
    close.typ = TRIGGER_CLOSEDOOR;
    close.hasPanel = true;
    close.panelId = 0;
    TriggerRec teleport;
    teleport.r = {200, 20, 30, 30};
    teleport.typ = TRIGGER_TELEPORT;
    teleport.hasDestination = true;
    teleport.destX = 60;
    teleport.destY = 500;
    TriggerRec broken = close;
    broken.r = {150, 250, 20, 20};
    broken.panelId = 9;
    TriggerRec press;
    press.r = {100, 400, 90, 60};
    press.typ = TRIGGER_PRESS;
    press.act = ACTIVATE_PLAYERPRESS;
    press.hasTarget = true;
    press.target = {250, 100, 50, 300};
    press.wait = 100;
    m.triggers = {close, teleport, broken, press, close};
    m.items = {{95, 45, 1}, {40, 560, 10}};
    m.areas = {{210, 20, 1}};
    return m;
}

std::vector<uint8_t> banded(const Scene &s, int64_t rows, int threads)
{
    std::vector<uint8_t> out;
    int64_t next = 0;
    EXPECT_TRUE(rasterizeBands(s, rows, threads, [&](const Canvas &band) {
        EXPECT_EQ(band.top(), next);
        EXPECT_EQ(band.height(), std::min(rows, s.height - next));
        next = band.bottom();
        out.insert(out.end(), band.image().pixels.begin(), band.image().pixels.end());
        return true;
    }));
    EXPECT_EQ(next, s.height);
    return out;
}

TEST(VokkrenderBands, TheSameRowsAsTheWholePicture)
{
    const MapModel hall = example(), cross = crossing();
    const struct {
        const MapModel *model;
        double scale;
        bool antialias;
    } scenes[] = {
        {&hall, 0, false},     // by default: enlarged 5 times
        {&hall, 0, true},      // the same, antialiased
        {&hall, 0.3, true},    // textures smoothed
        {&cross, 1.5, false},  // long links over many bands
        {&cross, 1.5, true},
    };
    for (const auto &c : scenes) {
        Options o;
        o.scale = c.scale;
        o.antialias = c.antialias;
        o.textures = std::string(Z2V_CASES) + "/../../examples/hall";
        const Scene s = makeScene(*c.model, o);
        const std::vector<uint8_t> whole = rasterize(s).image().pixels;
        // Bands of one row, and smaller than a glyph (7 font pixels, each
        // several picture pixels), cut through every glyph and label.
        for (const int64_t rows : {int64_t(1), int64_t(5), int64_t(13), s.height})
            for (const int threads : {1, 3})
                EXPECT_TRUE(banded(s, rows, threads) == whole)
                    << "scale " << s.scale << (c.antialias ? " antialiased" : "") << ", bands of "
                    << rows << " rows, " << threads << " threads";
    }
}

TEST(VokkrenderBands, StopsAtTheBandNotTaken)
{
    const MapModel m = example();
    Options o;
    const Scene s = makeScene(m, o);
    for (const int threads : {1, 3}) {
        int taken = 0;
        EXPECT_FALSE(rasterizeBands(s, 10, threads, [&](const Canvas &) { return ++taken < 3; }));
        EXPECT_EQ(taken, 3) << threads << " threads";
    }
}

std::string fileBytes(std::FILE *f)
{
    std::rewind(f);
    std::string out;
    char b[65536];
    for (size_t n; (n = std::fread(b, 1, sizeof b, f)) > 0;)
        out.append(b, n);
    return out;
}

// libpng's simplified writer with its fast flag, as vokkrender wrote its
// pictures before they were streamed: the bytes to keep.
std::string simplified(const Image &img)
{
    png_image p{};
    p.version = PNG_IMAGE_VERSION;
    p.width = png_uint_32(img.width);
    p.height = png_uint_32(img.height);
    p.format = PNG_FORMAT_RGBA;
    p.flags = PNG_IMAGE_FLAG_FAST;
    png_alloc_size_t size = 0;
    EXPECT_NE(png_image_write_to_memory(&p, nullptr, &size, 0, img.pixels.data(), 0, nullptr), 0);
    std::string out(size, '\0');
    EXPECT_NE(png_image_write_to_memory(&p, out.data(), &size, 0, img.pixels.data(), 0, nullptr),
              0);
    out.resize(size);
    return out;
}

TEST(VokkrenderBands, ThePngStreamedHasTheWholePicturesBytes)
{
    const MapModel m = example();
    Options o;
    o.textures = std::string(Z2V_CASES) + "/../../examples/hall";
    const Scene s = makeScene(m, o);
    const std::string expected = simplified(rasterize(s).image());
    for (const int64_t rows : {int64_t(7), s.height}) {
        std::FILE *f = std::tmpfile();
        ASSERT_NE(f, nullptr);
        {
            PngStream png(f, s.width, s.height);
            EXPECT_TRUE(rasterizeBands(
                s, rows, 2, [&](const Canvas &band) { return png.write(band.image()); }));
            EXPECT_TRUE(png.finish()) << png.why();
        }
        EXPECT_TRUE(fileBytes(f) == expected) << "bands of " << rows << " rows";
        std::fclose(f);
    }
}

}  // namespace
