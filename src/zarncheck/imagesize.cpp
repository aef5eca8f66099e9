/*
 * Finds the width and height an image file declares, without decoding its pixels.
 * declaredImageSize reads the first 26 bytes and picks the format by signature, with TGA, which
 * has none, tried last by name. Formats with sizes at fixed offsets are answered from those bytes;
 * for JPEG, TIFF, XPM and PNM a helper moves the same open stream to where it needs to read. A
 * file that cannot be opened, matches no format or breaks off too early gives back the default
 * ImageSize.
 */
#include "zarncheck/imagesize.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// Built from single bytes, so the machine's own byte order and alignment do not matter: 01 40 is
// 320 by be16, and 40 01 is 320 by le16.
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
        // A marker may be preceded by any number of 0xFF fill bytes; the first other byte is its
        // code.
        while (c == 0xFF)
            c = std::fgetc(f);
        if (c == EOF)
            return size;
        // C4, C8 and CC lie in the range of the frame headers but are none, so their contents must
        // not be taken for a size.
        const bool frame = c >= 0xC0 && c <= 0xCF && c != 0xC4 && c != 0xC8 && c != 0xCC;
        if (c == 0xD8 || (c >= 0xD0 && c <= 0xD7) || c == 0x01)
            continue;  // markers without a length
        if (std::fread(b, 1, 2, f) != 2)
            return size;
        // The length counts its own two bytes: 16 leaves 14 to skip. Below 2, the unsigned
        // subtraction further down would wrap to a huge skip.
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
        // Seeking past the end of the file can succeed; the next fgetc then returns EOF, which
        // ends the loop.
        if (std::fseek(f, long(length - 2), SEEK_CUR) != 0)
            return size;
    }
}

// TIFF: the first directory's ImageWidth and ImageLength entries.
ImageSize tiffSize(std::FILE *f, bool big)
{
    ImageSize size;
    const auto u16 = [big](const unsigned char *b) { return big ? be16(b) : le16(b); };
    const auto u32 = [big](const unsigned char *b) { return big ? be32(b) : le32(b); };
    unsigned char b[12];
    if (std::fseek(f, 4, SEEK_SET) != 0 || std::fread(b, 1, 4, f) != 4)
        return size;
    const uint32_t ifd = u32(b);
    // The offset comes from the file. The comparison matters where long has 32 bits and the cast
    // could turn negative; with 64 bits it refuses nothing.
    if (ifd > uint32_t(LONG_MAX) || std::fseek(f, long(ifd), SEEK_SET) != 0 || std::fread(b, 1, 2, f) != 2)
        return size;
    const uint32_t entries = u16(b);
    int64_t width = -1, height = -1;
    for (uint32_t i = 0; i < entries && std::fread(b, 1, 12, f) == 12; ++i) {
        // An entry is tag, type, count and value. In a big-endian file the SHORT 320 is stored as
        // 01 40 00 00, which read as a LONG would be 20971520. Other types give -1, which leaves
        // the size unknown.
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
ImageSize xpmSize(std::FILE *f)
{
    ImageSize size;
    char text[4096];
    std::fseek(f, 0, SEEK_SET);
    // One byte is kept back for the terminating zero that strchr and sscanf rely on; a first
    // string starting beyond these 4095 bytes is not found.
    const size_t n = std::fread(text, 1, sizeof text - 1, f);
    text[n] = '\0';
    const char *quote = std::strchr(text, '"');
    long long w = 0, h = 0;
    if (quote != nullptr && std::sscanf(quote + 1, "%lld %lld", &w, &h) == 2 && w >= 0 && h >= 0)
        size = {true, w, h};
    return size;
}

// PNM (P1 to P6): the width and height after the magic, blanks and comments between.
ImageSize pnmSize(std::FILE *f)
{
    ImageSize size;
    std::fseek(f, 2, SEEK_SET);
    int64_t v[2] = {0, 0};
    for (int k = 0; k < 2; ++k) {
        int c = std::fgetc(f);
        // Blanks and comments may alternate, so both are skipped until neither follows; a
        // comment's line break is then skipped as a blank.
        for (;;) {
            if (c == '#')
                while (c != EOF && c != '\n')
                    c = std::fgetc(f);
            else if (c == ' ' || c == '\t' || c == '\r' || c == '\n')
                c = std::fgetc(f);
            else
                break;
        }
        if (c < '0' || c > '9')
            return size;
        // Stopping at 2^40 keeps the multiplication by ten far from overflowing int64_t, however
        // many digits the file holds.
        for (; c >= '0' && c <= '9' && v[k] < (int64_t(1) << 40); c = std::fgetc(f))
            v[k] = v[k] * 10 + (c - '0');
    }
    return {true, v[0], v[1]};
}

bool hasTgaName(const std::string &path)
{
    // Without this, size() - 4 would wrap for a shorter path and substr would throw.
    if (path.size() < 4)
        return false;
    std::string tail = path.substr(path.size() - 4);
    for (char &c : tail)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return tail == ".tga";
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
    // Each branch checks N first, so bytes a short file did not fill are not taken for a size.
    if (n >= 24 && std::memcmp(h, "\x89PNG\r\n\x1a\n", 8) == 0 && std::memcmp(h + 12, "IHDR", 4) == 0) {
        size = {true, be32(h + 16), be32(h + 20)};
    } else if (n >= 10 && (std::memcmp(h, "GIF87a", 6) == 0 || std::memcmp(h, "GIF89a", 6) == 0)) {
        size = {true, le16(h + 6), le16(h + 8)};
    } else if (n >= 26 && h[0] == 'B' && h[1] == 'M' && le32(h + 14) >= 40) {
        // Widened to 64 bits before the sign is dropped, so even the lowest 32-bit value can be
        // negated; -480 becomes 480.
        const int64_t height = int32_t(le32(h + 22));  // negative: stored top down
        size = {true, int32_t(le32(h + 18)), height < 0 ? -height : height};
    } else if (n >= 3 && h[0] == 0xFF && h[1] == 0xD8) {
        // Back to just after the two-byte start marker, since the read above has moved the stream
        // past it.
        std::fseek(f.get(), 2, SEEK_SET);
        size = jpegSize(f.get());
    } else if (n >= 12 && h[0] == 0x0A && h[1] <= 5 && h[2] == 1) {
        // PCX: the picture's corners, both inclusive.
        size = {true, int64_t(le16(h + 8)) - le16(h + 4) + 1, int64_t(le16(h + 10)) - le16(h + 6) + 1};
    } else if (n >= 8 && (std::memcmp(h, "II*\0", 4) == 0 || std::memcmp(h, "MM\0*", 4) == 0)) {
        size = tiffSize(f.get(), h[0] == 'M');
    } else if (n >= 9 && std::memcmp(h, "/* XPM */", 9) == 0) {
        size = xpmSize(f.get());
    } else if (n >= 3 && h[0] == 'P' && h[1] >= '1' && h[1] <= '6' &&
               (h[2] == ' ' || h[2] == '\t' || h[2] == '\r' || h[2] == '\n')) {
        size = pnmSize(f.get());
    } else if (n >= 18 && hasTgaName(path) && (h[2] == 1 || h[2] == 2 || h[2] == 3 || h[2] == 9 ||
                                               h[2] == 10 || h[2] == 11)) {
        // TGA has no signature: the image library tries it by the name alone.
        size = {true, le16(h + 12), le16(h + 14)};
    }
    return size;
}
