#include "zarncheck/imagesize.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {

uint32_t be16(const unsigned char *b) { return uint32_t(b[0]) << 8 | b[1]; }
uint32_t le16(const unsigned char *b) { return uint32_t(b[1]) << 8 | b[0]; }
uint32_t be32(const unsigned char *b) { return be16(b) << 16 | be16(b + 2); }
uint32_t le32(const unsigned char *b) { return le16(b + 2) << 16 | le16(b); }

struct FileCloser {
    void operator()(std::FILE *f) const { std::fclose(f); }
};

// Walks the JPEG markers up to the first frame header.
ImageSize jpegSize(std::FILE *f)
{
    ImageSize size;
    unsigned char b[8];
    for (;;) {
        int c = std::fgetc(f);
        if (c != 0xFF)
            return size;
        while (c == 0xFF)
            c = std::fgetc(f);
        if (c == EOF)
            return size;
        const bool frame = c >= 0xC0 && c <= 0xCF && c != 0xC4 && c != 0xC8 && c != 0xCC;
        if (c == 0xD8 || (c >= 0xD0 && c <= 0xD7) || c == 0x01)
            continue;  // markers without a length
        if (std::fread(b, 1, 2, f) != 2)
            return size;
        const uint32_t length = be16(b);
        if (length < 2)
            return size;
        if (frame) {
            if (std::fread(b, 1, 5, f) != 5)
                return size;
            size.known = true;
            size.height = be16(b + 1);
            size.width = be16(b + 3);
            return size;
        }
        if (std::fseek(f, long(length - 2), SEEK_CUR) != 0)
            return size;
    }
}

// Walks the blocks before the first image, whose size is the picture's: the
// image library makes a surface of the first frame, not of the logical screen.
ImageSize gifSize(std::FILE *f, unsigned screenFlags)
{
    ImageSize size;
    if ((screenFlags & 0x80) != 0 &&
        std::fseek(f, 3L << ((screenFlags & 7) + 1), SEEK_CUR) != 0)  // the global colour table
        return size;
    unsigned char b[8];
    for (;;) {
        const int c = std::fgetc(f);
        if (c == EOF || c == 0x3B)
            return size;  // the trailer: no image
        if (c == 0x2C) {
            if (std::fread(b, 1, 8, f) != 8)
                return size;
            return {true, le16(b + 4), le16(b + 6)};
        }
        if (c != 0x21)
            continue;  // a stray byte, which the library passes over too
        if (std::fgetc(f) == EOF)
            return size;
        // An extension's data: sub-blocks up to one of length 0.
        for (int length = std::fgetc(f); length != 0; length = std::fgetc(f))
            if (length == EOF || std::fseek(f, length, SEEK_CUR) != 0)
                return size;
    }
}

bool hasTgaName(const std::string &path)
{
    if (path.size() < 4)
        return false;
    std::string tail = path.substr(path.size() - 4);
    for (char &c : tail)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return tail == ".tga";
}

// Whether the image library decodes a TGA of this header at all: a colour
// map of at most 256 entries for 8-bit indices, 15 to 32 bits of colour, 8 of
// grey, each plain or run-length coded, rows stored left to right, not
// interleaved.
bool tgaDecodable(const unsigned char *h)
{
    const unsigned bits = h[16];
    if ((h[17] & 0xD0) != 0)
        return false;
    switch (h[2] & ~8u) {  // bit 3: run-length coded
    case 1:
        return h[1] != 0 && bits == 8 && le16(h + 5) <= 256;
    case 2:
        return bits == 15 || bits == 16 || bits == 24 || bits == 32;
    case 3:
        return bits == 8;
    default:
        return false;
    }
}

} // namespace

ImageSize declaredImageSize(const std::string &path)
{
    ImageSize size;
    std::unique_ptr<std::FILE, FileCloser> f(std::fopen(path.c_str(), "rb"));
    if (!f)
        return size;
    unsigned char h[26] = {};
    const size_t n = std::fread(h, 1, sizeof h, f.get());
    if (n >= 24 && std::memcmp(h, "\x89PNG\r\n\x1a\n", 8) == 0 && std::memcmp(h + 12, "IHDR", 4) == 0) {
        size = {true, be32(h + 16), be32(h + 20)};
    } else if (n >= 13 && (std::memcmp(h, "GIF87a", 6) == 0 || std::memcmp(h, "GIF89a", 6) == 0)) {
        std::fseek(f.get(), 13, SEEK_SET);
        size = gifSize(f.get(), h[10]);
    } else if (n >= 22 && h[0] == 'B' && h[1] == 'M' && le32(h + 14) == 12) {
        size = {true, le16(h + 18), le16(h + 20)};  // the old header of 16-bit sizes
    } else if (n >= 26 && h[0] == 'B' && h[1] == 'M') {
        const int64_t width = int32_t(le32(h + 18)), height = int32_t(le32(h + 22));
        // Negative height: stored top down. The library refuses a width below 1 or a height of 0.
        if (width > 0 && height != 0)
            size = {true, width, height < 0 ? -height : height};
    } else if (n >= 3 && h[0] == 0xFF && h[1] == 0xD8) {
        std::fseek(f.get(), 2, SEEK_SET);
        size = jpegSize(f.get());
    } else if (n >= 12 && h[0] == 0x0A && h[1] <= 5 && h[2] == 1) {
        // PCX: the picture's corners, both inclusive, signed as the image
        // library reads them: a first corner past the last gives a size of 0
        // or less, which the library keeps.
        const auto s16 = [&h](size_t at) { return int64_t(int16_t(le16(h + at))); };
        size = {true, s16(8) - s16(4) + 1, s16(10) - s16(6) + 1};
    } else if (n >= 18 && hasTgaName(path) && tgaDecodable(h)) {
        // TGA has no signature: the image library tries it by the name alone.
        size = {true, le16(h + 12), le16(h + 14)};
    }
    return size;
}
