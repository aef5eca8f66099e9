#include "image/imageheader.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "common/byteorder.h"
#include "common/readat.h"

namespace zarn2vokk {

namespace {

// Bytes of the file at an offset, by pread: the descriptor's position is
// the decoder's, not ours.
class At {
public:
    explicit At(int descriptor) : fd(descriptor) {}
    size_t read(unsigned char *b, size_t n, int64_t offset) const
    {
        return offset < 0 ? 0 : readAt(fd, b, n, uint64_t(offset));
    }
    // One byte, from a window read ahead: the marker and block walks go a
    // byte at a time and must not cost a call each.
    int byte(int64_t offset) const
    {
        if (offset < windowStart || offset - windowStart >= int64_t(windowLength)) {
            windowStart = offset;
            windowLength = read(window, sizeof window, offset);
        }
        return offset - windowStart < int64_t(windowLength) ? window[offset - windowStart] : EOF;
    }

private:
    int fd;
    mutable unsigned char window[4096] = {};
    mutable int64_t windowStart = 0;
    mutable size_t windowLength = 0;
};

// Walks the JPEG markers up to the first frame header, from offset 2.
ImageSize jpegSize(const At &f)
{
    ImageSize size;
    unsigned char b[8];
    int64_t at = 2;
    for (;;) {
        int c = f.byte(at++);
        if (c != 0xFF)
            return size;
        while (c == 0xFF)
            c = f.byte(at++);
        if (c == EOF)
            return size;
        const bool frame = c >= 0xC0 && c <= 0xCF && c != 0xC4 && c != 0xC8 && c != 0xCC;
        if (c == 0xD8 || (c >= 0xD0 && c <= 0xD7) || c == 0x01)
            continue;  // markers without a length
        if (f.read(b, 2, at) != 2)
            return size;
        at += 2;
        const uint32_t length = getBE16(b);
        if (length < 2)
            return size;
        if (frame) {
            if (f.read(b, 5, at) != 5)
                return size;
            size.known = true;
            size.height = getBE16(b + 1);
            size.width = getBE16(b + 3);
            return size;
        }
        at += int64_t(length) - 2;
    }
}

// TIFF: the first directory's ImageWidth and ImageLength entries.
ImageSize tiffSize(const At &f, bool big)
{
    ImageSize size;
    const auto u16 = [big](const unsigned char *b) { return big ? getBE16(b) : getLE16(b); };
    const auto u32 = [big](const unsigned char *b) { return big ? getBE32(b) : getLE32(b); };
    unsigned char b[12];
    if (f.read(b, 4, 4) != 4)
        return size;
    int64_t at = u32(b);
    if (f.read(b, 2, at) != 2)
        return size;
    const uint32_t entries = u16(b);
    at += 2;
    int64_t width = -1, height = -1;
    for (uint32_t i = 0; i < entries && f.read(b, 12, at) == 12; ++i, at += 12) {
        const uint32_t tag = u16(b), type = u16(b + 2);
        // SHORT values sit in the first two bytes of the value field, LONG ones fill it.
        const int64_t value = type == 3 ? u16(b + 8) : type == 4 ? int64_t(u32(b + 8)) : -1;
        if (tag == 256)
            width = value;
        else if (tag == 257)
            height = value;
    }
    if (width >= 0 && height >= 0)
        size = {true, width, height};
    return size;
}

// XPM: "WIDTH HEIGHT COLOURS CHARS" in the first string after the comment.
ImageSize xpmSize(const At &f)
{
    ImageSize size;
    char text[4096];
    const size_t n = f.read(reinterpret_cast<unsigned char *>(text), sizeof text - 1, 0);
    text[n] = '\0';
    const char *quote = std::strchr(text, '"');
    long long w = 0, h = 0;
    if (quote != nullptr && std::sscanf(quote + 1, "%lld %lld", &w, &h) == 2 && w >= 0 && h >= 0)
        size = {true, w, h};
    return size;
}

// PNM (P1 to P6): the width and height after the magic, blanks and comments between.
ImageSize pnmSize(const At &f)
{
    ImageSize size;
    int64_t at = 2;
    int64_t v[2] = {0, 0};
    for (int k = 0; k < 2; ++k) {
        int c = f.byte(at++);
        for (;;) {
            if (c == '#')
                while (c != EOF && c != '\n')
                    c = f.byte(at++);
            else if (c == ' ' || c == '\t' || c == '\r' || c == '\n')
                c = f.byte(at++);
            else
                break;
        }
        if (c < '0' || c > '9')
            return size;
        for (; c >= '0' && c <= '9' && v[k] < (int64_t(1) << 40); c = f.byte(at++))
            v[k] = v[k] * 10 + (c - '0');
    }
    return {true, v[0], v[1]};
}

// Walks the blocks before the first image, whose size is the picture's: the
// image library makes a surface of the first frame, not of the logical screen.
ImageSize gifSize(const At &f, unsigned screenFlags)
{
    ImageSize size;
    int64_t at = 13;
    if ((screenFlags & 0x80) != 0)
        at += int64_t(3) << ((screenFlags & 7) + 1);  // the global colour table
    unsigned char b[8];
    for (;;) {
        const int c = f.byte(at++);
        if (c == EOF || c == 0x3B)
            return size;  // the trailer: no image
        if (c == 0x2C) {
            if (f.read(b, 8, at) != 8)
                return size;
            return {true, getLE16(b + 4), getLE16(b + 6)};
        }
        if (c != 0x21)
            continue;  // a stray byte, which the library passes over too
        if (f.byte(at++) == EOF)
            return size;
        // An extension's data: sub-blocks up to one of length 0.
        for (int length = f.byte(at++); length != 0; length = f.byte(at++)) {
            if (length == EOF)
                return size;
            at += length;
        }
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
    case 1: return h[1] != 0 && bits == 8 && getLE16(h + 5) <= 256;
    case 2: return bits == 15 || bits == 16 || bits == 24 || bits == 32;
    case 3: return bits == 8;
    default: return false;
    }
}

}  // namespace

ImageSize declaredImageSizeOf(int fd, const std::string &path)
{
    ImageSize size;
    const At f(fd);
    unsigned char h[26] = {};
    const size_t n = f.read(h, sizeof h, 0);
    if (n >= 24 && std::memcmp(h, "\x89PNG\r\n\x1a\n", 8) == 0 &&
        std::memcmp(h + 12, "IHDR", 4) == 0) {
        size = {true, getBE32(h + 16), getBE32(h + 20)};
    } else if (n >= 13 && (std::memcmp(h, "GIF87a", 6) == 0 || std::memcmp(h, "GIF89a", 6) == 0)) {
        size = gifSize(f, h[10]);
    } else if (n >= 22 && h[0] == 'B' && h[1] == 'M' && getLE32(h + 14) == 12) {
        size = {true, getLE16(h + 18), getLE16(h + 20)};  // the old header of 16-bit sizes
    } else if (n >= 26 && h[0] == 'B' && h[1] == 'M') {
        const int64_t width = int32_t(getLE32(h + 18)), height = int32_t(getLE32(h + 22));
        // Negative height: stored top down. The library refuses a width below 1 or a height of 0.
        if (width > 0 && height != 0)
            size = {true, width, height < 0 ? -height : height};
    } else if (n >= 3 && h[0] == 0xFF && h[1] == 0xD8) {
        size = jpegSize(f);
    } else if (n >= 12 && h[0] == 0x0A && h[1] <= 5 && h[2] == 1) {
        // PCX: the picture's corners, both inclusive, signed as the image
        // library reads them: a first corner past the last gives a size of 0
        // or less, which the library keeps.
        const auto s16 = [&h](size_t at) { return int64_t(int16_t(getLE16(h + at))); };
        size = {true, s16(8) - s16(4) + 1, s16(10) - s16(6) + 1};
    } else if (n >= 8 && (std::memcmp(h, "II*\0", 4) == 0 || std::memcmp(h, "MM\0*", 4) == 0)) {
        size = tiffSize(f, h[0] == 'M');
    } else if (n >= 9 && std::memcmp(h, "/* XPM */", 9) == 0) {
        size = xpmSize(f);
    } else if (n >= 3 && h[0] == 'P' && h[1] >= '1' && h[1] <= '6' &&
               (h[2] == ' ' || h[2] == '\t' || h[2] == '\r' || h[2] == '\n')) {
        size = pnmSize(f);
    } else if (n >= 18 && hasTgaName(path) && tgaDecodable(h)) {
        // TGA has no signature: the image library tries it by the name alone.
        size = {true, getLE16(h + 12), getLE16(h + 14)};
    }
    return size;
}

}  // namespace zarn2vokk
