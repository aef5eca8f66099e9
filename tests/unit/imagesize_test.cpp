// zarncheck reads an image's size from its header to explain why the image
// library refused it, and to skip decoding a huge one: that size must be the
// one the library itself makes of the same file. Each crafted file below is
// decoded by the library exactly as the converter does, and its header read.
#include <gtest/gtest.h>

#include <SDL.h>
#include <cstdint>
#include <string>

#include "image/imagefile.h"
#include "support/run.h"

using namespace zarn2vokk;

namespace {

std::string le16(int v) { return {char(v & 0xFF), char((v >> 8) & 0xFF)}; }
std::string le32(int64_t v) { return le16(int(v & 0xFFFF)) + le16(int((v >> 16) & 0xFFFF)); }

// An 8-bit PCX with the corners given (as the signed fields hold them),
// BPL bytes a line, ROWS lines of literal bytes and its palette.
std::string pcx(int xmin, int ymin, int xmax, int ymax, int bpl = 2, int rows = 2)
{
    std::string h(128, '\0');
    h[0] = 10, h[1] = 5, h[2] = 1, h[3] = 8;
    h.replace(4, 8, le16(xmin) + le16(ymin) + le16(xmax) + le16(ymax));
    h[65] = 1;
    h.replace(66, 4, le16(bpl) + le16(1));
    return h + std::string(size_t(bpl * rows), '\x01') + '\x0c' + std::string(768, '\0');
}

// A GIF: a logical screen, then BEFORE (extension blocks), then one frame
// whose size is given; its pixels are one LZW-coded pixel, as the library's
// decoder takes for a frame of any size.
std::string gif(int screenW, int screenH, int frameW, int frameH, const std::string &before = "",
                bool globalTable = true)
{
    const std::string table("\0\0\0\xff\xff\xff", 6);
    std::string g = "GIF89a" + le16(screenW) + le16(screenH) + (globalTable ? '\x80' : '\0') +
                    std::string(2, '\0') + (globalTable ? table : "") + before;
    g += '\x2c' + le16(0) + le16(0) + le16(frameW) + le16(frameH) + (globalTable ? '\0' : '\x80') +
         (globalTable ? "" : table);
    return g + std::string("\x02\x02\x44\x01\x00\x3b", 6);
}

// A 24-bit BMP with the 40-byte header (or the 12-byte one of 16-bit sizes).
std::string bmp(int64_t w, int64_t h, int header = 40)
{
    const int64_t rowBytes = (w > 0 ? (w * 24 + 31) / 32 * 4 : 4);
    const std::string pixels(size_t(rowBytes * (h < 0 ? -h : h > 0 ? h : 1)), '\0');
    std::string info = header == 12 ? le32(12) + le16(int(w)) + le16(int(h)) + le16(1) + le16(24)
                                    : le32(header) + le32(w) + le32(h) + le16(1) + le16(24) +
                                          std::string(size_t(header - 16), '\0');
    const int64_t offset = 14 + int64_t(info.size());
    return "BM" + le32(offset + int64_t(pixels.size())) + le32(0) + le32(offset) + info + pixels;
}

// An uncompressed TGA of TYPE and BPP bits a pixel; MAP entries of 24-bit
// colour map when MAP is not 0.
std::string tga(int w, int h, int type = 2, int bpp = 24, int descriptor = 0, int map = 0)
{
    std::string t(18, '\0');
    t[1] = char(map > 0);
    t[2] = char(type);
    t.replace(5, 3, le16(map) + char(map > 0 ? 24 : 0));
    t.replace(12, 4, le16(w) + le16(h));
    t[16] = char(bpp);
    t[17] = char(descriptor);
    return t + std::string(size_t(map * 3 + w * h * ((bpp + 7) / 8)), '\0');
}

TEST(ImageSize, HeaderAgreesWithTheImageLibrary)
{
    const std::string IMAGES = std::string(Z2V_FIXTURES) + "/images";
    const std::string comment = std::string("\x21\xfe\x03"
                                            "abc\x02"
                                            "de\x00",
                                            10);
    const std::string control("\x21\xf9\x04\x01\x00\x00\x00\x00", 8);
    const struct {
        const char *name;
        std::string bytes;
        bool loads;
        int64_t w, h;  // the surface the library makes
    } cases[] = {
        {"plain.pcx", pcx(0, 0, 1, 1), true, 2, 2},
        // The fields are signed: 0xFFFF is -1, and -1..0 is two pixels.
        {"corner-minus-one.pcx", pcx(0xFFFF, 0xFFFF, 0, 0), true, 2, 2},
        {"first-past-last.pcx", pcx(3, 0, 1, 1), true, -1, 2},
        {"empty.pcx", pcx(5, 5, 4, 4), true, 0, 0},
        {"reversed-far.pcx", pcx(1000, 1000, 0xF060, 0xF060), true, -4999, -4999},
        {"line-shorter-than-width.pcx", pcx(0, 0, 2, 1), true, 3, 2},
        {"widest.pcx", pcx(0x8000, 0, 0x7FFF, 0), false, 0, 0},
        // The frame, not the logical screen, is the picture.
        {"frame.gif", gif(1, 1, 1, 1), true, 1, 1},
        {"frame-in-screen.gif", gif(10, 7, 1, 1), true, 1, 1},
        {"frame-beyond-screen.gif", gif(1, 1, 3, 2), true, 3, 2},
        {"after-extensions.gif", gif(9, 9, 2, 1, control + comment), true, 2, 1},
        {"stray-byte.gif", gif(9, 9, 2, 1, comment + '\x07'), true, 2, 1},
        {"local-table.gif", gif(9, 9, 4, 3, "", false), true, 4, 3},
        {"no-frame.gif", "GIF89a" + le16(9) + le16(9) + std::string(3, '\0') + "\x3b", false, 0, 0},
        {"plain.bmp", bmp(3, 2), true, 3, 2},
        {"top-down.bmp", bmp(3, -2), true, 3, 2},
        {"v5-header.bmp", bmp(3, 2, 124), true, 3, 2},
        {"short-header.bmp", bmp(3, 2, 16), true, 3, 2},
        {"core-header.bmp", bmp(3, 2, 12), true, 3, 2},
        {"negative-width.bmp", bmp(-3, 2), false, 0, 0},
        {"zero-width.bmp", bmp(0, 2), false, 0, 0},
        {"zero-height.bmp", bmp(3, 0), false, 0, 0},
        {"plain.tga", tga(3, 2), true, 3, 2},
        {"top-first.tga", tga(3, 2, 2, 24, 0x20), true, 3, 2},
        {"grey.tga", tga(3, 2, 3, 8), true, 3, 2},
        {"no-width.tga", tga(0, 2), true, 0, 2},
        {"15-bit.tga", tga(3, 2, 2, 15), true, 3, 2},
        {"8-bit-colour.tga", tga(3, 2, 2, 8), false, 0, 0},
        {"16-bit-grey.tga", tga(3, 2, 3, 16), false, 0, 0},
        {"mapped.tga", tga(3, 2, 1, 8, 0, 256), true, 3, 2},
        {"mapped-without-map.tga", tga(3, 2, 1, 8), false, 0, 0},
        {"mapped-257.tga", tga(3, 2, 1, 8, 0, 257), false, 0, 0},
        {"right-to-left.tga", tga(3, 2, 2, 24, 0x10), false, 0, 0},
        {"interleaved.tga", tga(3, 2, 2, 24, 0x40), false, 0, 0},
        {"unknown-type.tga", tga(3, 2, 4, 24), false, 0, 0},
        {"png_32x16.png", readFile(IMAGES + "/png_32x16.png"), true, 32, 16},
        {"jpg_24x24.jpg", readFile(IMAGES + "/jpg_24x24.jpg"), true, 24, 24},
        {"gif_16x48.gif", readFile(IMAGES + "/gif_16x48.gif"), true, 16, 48},
        {"pcx_8x40.pcx", readFile(IMAGES + "/pcx_8x40.pcx"), true, 8, 40},
    };
    const WorkFolder t;
    ImageDecoder decoder;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = t.path(c.name);
        writeFile(path, c.bytes);
        ImageFile file(path);
        DecodedImage s;
        const bool loaded = file.decode(decoder, false, s);
        ASSERT_EQ(loaded, c.loads) << (!loaded ? file.why() : "it loads");
        const ImageSize declared = declaredImageSize(path);
        if (loaded) {
            EXPECT_EQ(s.width, c.w);
            EXPECT_EQ(s.height, c.h);
            EXPECT_TRUE(declared.known);
            EXPECT_EQ(declared.width, c.w);
            EXPECT_EQ(declared.height, c.h);
        } else {
            // No surface: no size, unless it is one beyond what the library takes.
            EXPECT_TRUE(!declared.known || declared.width > maxImageWidth ||
                        declared.height > maxImageHeight)
                << declared.width << "x" << declared.height;
        }
    }
}

// A decoder whose process was ended (once every image of a run is measured)
// starts another for the next image, and each image is sized as before.
TEST(ImageSize, DecoderFinishedThenUsedAgain)
{
    const std::string IMAGES = std::string(Z2V_FIXTURES) + "/images";
    ImageDecoder decoder;
    const struct {
        const char *name;
        int64_t w, h;
    } images[] = {{"png_32x16.png", 32, 16}, {"jpg_24x24.jpg", 24, 24}, {"gif_16x48.gif", 16, 48}};
    for (const auto &image : images) {
        SCOPED_TRACE(image.name);
        ImageFile file(IMAGES + "/" + image.name);
        DecodedImage s;
        ASSERT_TRUE(file.decode(decoder, true, s)) << file.why();
        EXPECT_EQ(s.width, image.w);
        EXPECT_EQ(s.height, image.h);
        EXPECT_EQ(s.rgba.size(), size_t(image.w * image.h * 4));
        decoder.finish();
        decoder.finish();  // twice is once
    }
}

}  // namespace

namespace {

// The global colour table is passed over whole: its bytes are colours even
// where they read as a frame (0x2C), an extension (0x21) or the trailer
// (0x3B). A first frame of 16384 x 1, too wide for the library, so that the
// header is all that sizes it.
TEST(ImageSize, GifGlobalColourTableIsPassedOver)
{
    const std::string tables[] = {
        std::string("\x2c\0\0\0\0\x08\0\x04\0\0\0\0", 12),  // a frame of 8 x 4
        std::string("\x21\x01\xff\0\0\0\0\0\0\0\0\0", 12),  // an extension of 255 bytes
        std::string("\x3b\0\0\0\0\0\0\0\0\0\0\0", 12),      // the trailer
    };
    const WorkFolder t;
    for (const std::string &table : tables) {
        SCOPED_TRACE(int(table[0]));
        const std::string g = "GIF89a" + le16(16384) + le16(1) + '\x81' + std::string(2, '\0') +
                              table + '\x2c' + le16(0) + le16(0) + le16(16384) + le16(1) + '\0' +
                              std::string("\x02\x02\x44\x01\x00\x3b", 6);
        const std::string path = t.path("wide.gif");
        writeFile(path, g);
        const ImageSize declared = declaredImageSize(path);
        EXPECT_TRUE(declared.known);
        EXPECT_EQ(declared.width, 16384);
        EXPECT_EQ(declared.height, 1);
    }
}

}  // namespace
