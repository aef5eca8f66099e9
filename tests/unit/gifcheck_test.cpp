// The GIF walk that keeps damaged files away from the image library: every
// rule on a file that breaks only it, and every valid fixture let through
// with its first frame's size.
#include <gtest/gtest.h>

#include <cstdint>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "image/gifcheck.h"
#include "support/run.h"

using namespace zarn2vokk;

namespace {

using Bytes = std::string;
using namespace std::string_literals;

Bytes le16(int v) { return {char(v & 0xFF), char((v >> 8) & 0xFF)}; }

// A logical screen of 4x4 with a global table of 4 colours.
Bytes screen() { return Bytes("GIF89a") + le16(4) + le16(4) + "\xF1\x00\x00"s + Bytes(12, '\x11'); }

Bytes descriptor(int w, int h, uint8_t flags = 0)
{
    return Bytes(",") + le16(0) + le16(0) + le16(w) + le16(h) + Bytes(1, char(flags));
}

// 2x2 pixels of colour 0 at code size 2: clear, 0, 6 (0 0), 0 in 3-bit
// codes, then the end code in 4 bits; one sub-block and the terminator.
const Bytes pixels2x2 = Bytes("\x02\x02\x84\x51\x00", 5);
// The same data, code size byte and sub-blocks, as a frame of 2x2 pixels.
Bytes frame2x2() { return descriptor(2, 2) + pixels2x2; }

struct TempDir {
    TempDir() : path(makeTempDir()) {}
    ~TempDir() { removeTree(path); }
    std::string path;
};

GifCheck check(const Bytes &file, const std::string &type = "gif")
{
    TempDir d;
    const std::string path = d.path + "/t." + type;
    writeFile(path, file);
    const int fd = ::open(path.c_str(), O_RDONLY);
    EXPECT_GE(fd, 0);
    const GifCheck r = checkGif(fd, type);
    ::close(fd);
    return r;
}

TEST(GifCheck, AWellFormedFileIsLetThroughWithItsFirstFrameSize)
{
    const GifCheck r = check(screen() + frame2x2() + ";");
    EXPECT_TRUE(r.gif);
    EXPECT_EQ(r.damage, "");
    EXPECT_EQ(r.width, 2);
    EXPECT_EQ(r.height, 2);
    // What the library reads no further than: a later frame's pixels, the
    // trailer, stray bytes between blocks.
    EXPECT_EQ(
        check(screen() + "\x00"s + frame2x2() + descriptor(1, 1) + "\x02\x01\x00\x00"s).damage, "");
    EXPECT_EQ(check(screen() + frame2x2()).damage, "");
}

TEST(GifCheck, OnlyWhatTheLibraryDecodesAsAGifIsWalked)
{
    const Bytes cut = screen().substr(0, 8);
    EXPECT_FALSE(check(cut, "tga").gif);  // the TGA loader takes it by its name
    EXPECT_FALSE(check(cut, "TGA").gif);
    EXPECT_FALSE(check("GIF90a" + cut.substr(6)).gif);
    EXPECT_FALSE(check("GIF8").gif);
    EXPECT_TRUE(check(cut, "png").gif);
    EXPECT_TRUE(check(cut, "").gif);
}

TEST(GifCheck, EachRuleRefusesTheFileThatBreaksIt)
{
    const Bytes s = screen();
    const Bytes noTable = Bytes("GIF87a") + le16(4) + le16(4) + Bytes(3, '\0');
    const std::string d = "damaged GIF image: ";
    const struct {
        Bytes file;
        std::string reason;
    } cases[] = {
        {s.substr(0, 12), d + "the file ends inside the logical screen descriptor"},
        {s.substr(0, 20), d + "the file ends inside the global colour table"},
        {s + "!", d + "the file ends inside an extension"},
        {s + "!\xF9\x04\x01\x00\x00\x00"s, d + "the file ends inside an extension"},
        {s + "!\xFE\x03"
             "ab",
         d + "the file ends inside an extension"},
        // The library reads a graphic control extension's first sub-block
        // even when it is empty, and then more up to an empty one.
        {s +
             "!\xF9\x00\x03"
             "abc" +
             frame2x2() + ";",
         d + "the file ends inside an extension"},
        {s + "!\xF9\x00\x00"s + frame2x2() + ";", ""},
        {s + descriptor(2, 2).substr(0, 6), d + "the file ends inside a frame"},
        {s + descriptor(2, 2, 0x81) + Bytes(5, '\0'),
         d + "the file ends inside a local colour table"},
        {s + descriptor(2, 2), d + "the file ends inside a frame"},
        {s + descriptor(2, 2) + "\x02\x02\x04", d + "the file ends inside a frame"},
        // The library stops reading once the frame is full, but the rest of
        // its sub-blocks must be there.
        {s + descriptor(1, 1) + "\x02\x02\x84\x51", d + "the file ends inside a frame"},
        {s + frame2x2() + descriptor(2, 2) + "\x02\x05", d + "the file ends inside a frame"},
        {s + descriptor(0, 2) + pixels2x2, d + "a frame is 0 pixels wide"},
        {s + descriptor(2, 0) + pixels2x2, d + "a frame is 0 pixels high"},
        {s + frame2x2() + descriptor(0, 1) + pixels2x2, d + "a frame is 0 pixels wide"},
        {noTable + descriptor(16384, 1) + pixels2x2, "Out of memory"},
        {noTable + descriptor(16383, 1) + pixels2x2, ""},
        {s + descriptor(2, 2) + "\x00"s + pixels2x2.substr(1),
         d + "LZW minimum code size 0 is not 1 to 8"},
        {s + descriptor(2, 2) + "\x09" + pixels2x2.substr(1),
         d + "LZW minimum code size 9 is not 1 to 8"},
        {s + frame2x2() + descriptor(2, 2) + "\x0C\x00"s,
         d + "LZW minimum code size 12 is not 1 to 8"},
        // clear, then 7: the entry after the next free one.
        {s + descriptor(2, 2) + Bytes("\x02\x02\x3C\x00\x00", 5),
         d + "an LZW code names no entry of the code table"},
        // clear, then 6: the entry being made, with nothing before it.
        {s + descriptor(2, 2) + Bytes("\x02\x02\x34\x00\x00", 5),
         d + "an LZW code names no entry of the code table"},
        // One byte holds the clear code, a pixel and 2 bits of the third
        // 3-bit code, and no block follows.
        {s + descriptor(2, 2) + Bytes("\x02\x01\x04\x00", 4),
         d + "an LZW code reaches past its data sub-blocks"},
        {s + frame2x2() +
             "!\xFF\x0B"
             "NETSCAPE2.0\x03\x01",
         d + "the file ends inside an extension"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.file));
        EXPECT_EQ(check(c.file).damage, c.reason);
    }
}

TEST(GifCheck, EveryValidFixtureIsLetThroughWithItsSize)
{
    const std::string dir = Z2V_FIXTURES "/images/gif";
    int seen = 0;
    for (const std::string &name : listNames(dir)) {
        if (name.rfind("damaged_", 0) == 0)
            continue;
        SCOPED_TRACE(name);
        const size_t x = name.rfind('x'), u = name.rfind('_', x);
        const GifCheck r = check(readFile(dir + "/" + name));
        EXPECT_TRUE(r.gif);
        EXPECT_EQ(r.damage, "");
        EXPECT_EQ(std::to_string(r.width) + "x" + std::to_string(r.height),
                  name.substr(u + 1, name.rfind('.') - u - 1));
        ++seen;
    }
    EXPECT_GT(seen, 0);
}

}  // namespace
