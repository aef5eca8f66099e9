#include "image/gifcheck.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "common/byteorder.h"
#include "common/failure.h"
#include "image/imageheader.h"

namespace zarn2vokk {

namespace {

// Why the walk stops: a damaged file, as the reason's detail.
struct Damaged {
    std::string detail;
};

// The file read forward through a buffer, with pread.
class Bytes {
public:
    Bytes(int fd, off_t from) : fd_(fd), offset(from) {}
    // The next byte, or -1 at the end of the file.
    int next()
    {
        if (at == held && !fill())
            return -1;
        return buf[at++];
    }
    // The next byte; the end of the file there is damage WHERE.
    uint8_t need(const char *where)
    {
        const int c = next();
        if (c < 0)
            throw Damaged{std::string("the file ends inside ") + where};
        return uint8_t(c);
    }
    void need(uint8_t *out, size_t n, const char *where)
    {
        for (size_t i = 0; i < n; ++i)
            out[i] = need(where);
    }
    void skip(size_t n, const char *where)
    {
        while (n > 0) {
            if (at == held && !fill())
                throw Damaged{std::string("the file ends inside ") + where};
            const size_t step = std::min(n, held - at);
            at += step;
            n -= step;
        }
    }

private:
    bool fill()
    {
        ssize_t got;
        do
            got = ::pread(fd_, buf, sizeof buf, offset);
        while (got < 0 && errno == EINTR);
        if (got <= 0)
            return false;
        offset += got;
        at = 0;
        held = size_t(got);
        return true;
    }
    int fd_;
    off_t offset;
    uint8_t buf[65536];
    size_t at = 0, held = 0;
};

const char *const inExtension = "an extension";
const char *const inFrame = "a frame";

// Skips data sub-blocks up to and with their terminator.
void skipSubBlocks(Bytes &in, const char *where)
{
    while (const uint8_t count = in.need(where))
        in.skip(count, where);
}

// The first frame's pixel data, read as the library reads them: its LZW
// codes taken from the sub-blocks with only the last two bytes of one block
// kept for a code that runs into the next, its code table built the same way,
// and the pixels counted in the frame's row order, up to where the library
// stops. Two rules keep the library safe: no code reaches past the bits it
// has been given (it would read stale bytes, and drift further on each
// block), and every code names an entry already in the table or the one being
// made (else entries can point at each other and the library follows them
// forever, overrunning its stack).
class FirstFrame {
public:
    FirstFrame(Bytes &in, int minCodeSize, int64_t width, int64_t height, bool interlaced)
        : in_(in), width_(width), height_(height), interlaced_(interlaced), clear(1 << minCodeSize),
          end(clear + 1), codeSize(minCodeSize + 1), setCodeSize(minCodeSize), maxCode(clear + 2),
          maxCodeSize(2 * clear)
    {
        for (int i = 0; i < clear; ++i)
            suffix[size_t(i)] = i;
    }

    // Decodes to where the library stops, then passes the rest of the data.
    void walk()
    {
        decode();
        if (!terminated)
            skipSubBlocks(in_, inFrame);
    }

private:
    static constexpr int tableSize = 1 << 12;

    int code()
    {
        if (curbit + codeSize >= lastbit) {
            if (done)
                return -1;
            block[0] = lastByte >= 2 ? block[size_t(lastByte - 2)] : 0;
            block[1] = lastByte >= 2 ? block[size_t(lastByte - 1)] : 0;
            const uint8_t count = in_.need(inFrame);
            in_.need(block + 2, count, inFrame);
            if (count == 0)
                done = terminated = true;
            lastByte = 2 + count;
            curbit = curbit - lastbit + 16;
            lastbit = lastByte * 8;
        }
        if (curbit + codeSize > lastbit)
            throw Damaged{"an LZW code reaches past its data sub-blocks"};
        int ret = 0;
        for (int i = curbit, j = 0; j < codeSize; ++i, ++j)
            ret |= ((block[size_t(i / 8)] >> (i % 8)) & 1) << j;
        curbit += codeSize;
        return ret;
    }

    // A code that starts the table afresh, after a clear code.
    int firstAfterClear(int c)
    {
        if (c >= maxCode)
            throw Damaged{"an LZW code names no entry of the code table"};
        firstcode = oldcode = c;
        return c;
    }

    // The number of pixels the next code gives; -1 where the library stops.
    int64_t nextRun()
    {
        if (fresh) {
            fresh = false;
            int c;
            do
                c = code();
            while (c == clear);
            return c < 0 ? -1 : (firstAfterClear(c), 1);
        }
        const int c = code();
        if (c < 0 || c == end)
            return -1;
        if (c == clear) {
            for (int i = 0; i < tableSize; ++i) {
                prefix[size_t(i)] = 0;
                if (i >= clear)
                    suffix[size_t(i)] = 0;
            }
            codeSize = setCodeSize + 1;
            maxCodeSize = 2 * clear;
            maxCode = clear + 2;
            const int first = code();
            return first < 0 ? -1 : (firstAfterClear(first), 1);
        }
        if (c > maxCode)
            throw Damaged{"an LZW code names no entry of the code table"};
        int64_t run = 0;
        int at = c;
        if (at == maxCode) {
            ++run;
            at = oldcode;
        }
        while (at >= clear) {
            ++run;
            if (run > tableSize + 1)  // cannot happen under the rule above
                throw Damaged{"an LZW code names no entry of the code table"};
            at = prefix[size_t(at)];
        }
        ++run;
        firstcode = suffix[size_t(at)];
        if (maxCode < tableSize) {
            prefix[size_t(maxCode)] = oldcode;
            suffix[size_t(maxCode)] = firstcode;
            ++maxCode;
            if (maxCode >= maxCodeSize && maxCodeSize < tableSize) {
                maxCodeSize *= 2;
                ++codeSize;
            }
        }
        oldcode = c;
        return run;
    }

    // Takes pixels as the library stores them; false once it stops.
    bool store(int64_t n)
    {
        for (; n > 0; --n) {
            ++xpos;
            if (xpos == width_) {
                xpos = 0;
                if (!interlaced_) {
                    ++ypos;
                } else {
                    ypos += pass < 2 ? 8 : pass == 2 ? 4 : 2;
                    if (ypos >= height_) {
                        ++pass;
                        if (pass > 3)
                            return false;
                        ypos = pass == 1 ? 4 : pass == 2 ? 2 : 1;
                    }
                }
            }
            if (ypos >= height_)
                return false;
        }
        return true;
    }

    void decode()
    {
        for (;;) {
            const int64_t run = nextRun();
            if (run < 0 || !store(run))
                return;
        }
    }

    Bytes &in_;
    const int64_t width_, height_;
    const bool interlaced_;
    const int clear, end;
    int codeSize, setCodeSize, maxCode, maxCodeSize;
    int firstcode = 0, oldcode = 0;
    bool fresh = true;
    std::vector<int> prefix = std::vector<int>(tableSize, 0);
    std::vector<int> suffix = std::vector<int>(tableSize, 0);
    uint8_t block[2 + 255] = {};
    int curbit = 0, lastbit = 0, lastByte = 0;
    bool done = false, terminated = false;
    int64_t xpos = 0, ypos = 0;
    int pass = 0;
};

void walkGif(Bytes &in, GifCheck &result)
{
    uint8_t screen[7];
    in.need(screen, sizeof screen, "the logical screen descriptor");
    if (screen[4] & 0x80)
        in.skip(size_t(3) << ((screen[4] & 7) + 1), "the global colour table");
    bool first = true;
    for (;;) {
        const int c = in.next();
        // The end of the file between blocks, or the trailer: what follows
        // is the library's to judge (it reads no further than the first frame).
        if (c < 0 || c == 0x3B)
            return;
        if (c == 0x21) {
            // The library takes a graphic control extension's first sub-block
            // whole, even an empty one, before it looks for the terminator.
            if (in.need(inExtension) == 0xF9)
                in.skip(in.need(inExtension), inExtension);
            skipSubBlocks(in, inExtension);
            continue;
        }
        if (c != 0x2C)
            continue;  // a stray byte, passed over as the library does
        uint8_t desc[9];
        in.need(desc, sizeof desc, inFrame);
        const int width = getLE16(desc + 4), height = getLE16(desc + 6);
        if (width == 0)
            throw Damaged{"a frame is 0 pixels wide"};
        if (height == 0)
            throw Damaged{"a frame is 0 pixels high"};
        if (first) {
            result.width = width;
            result.height = height;
            // The library would write through the null surface it gets.
            if (width > maxImageWidth || height > maxImageHeight)
                throw Damaged{};
        }
        if (desc[8] & 0x80)
            in.skip(size_t(3) << ((desc[8] & 7) + 1), "a local colour table");
        const int minCodeSize = in.need(inFrame);
        if (minCodeSize < 1 || minCodeSize > 8)
            throw Damaged{"LZW minimum code size " + std::to_string(minCodeSize) +
                          " is not 1 to 8"};
        if (first)
            FirstFrame(in, minCodeSize, width, height, (desc[8] & 0x40) != 0).walk();
        else
            skipSubBlocks(in, inFrame);
        first = false;
    }
}

}  // namespace

GifCheck checkGif(int fd, const std::string &type)
{
    GifCheck result;
    if (strcasecmp(type.c_str(), "TGA") == 0)  // not a message
        return result;
    uint8_t magic[6];
    if (::pread(fd, magic, sizeof magic, 0) != ssize_t(sizeof magic) ||
        (std::memcmp(magic, "GIF87a", 6) != 0 &&
         std::memcmp(magic, "GIF89a", 6) != 0))  // not a message
        return result;
    result.gif = true;
    Bytes in(fd, sizeof magic);
    try {
        walkGif(in, result);
    } catch (const Damaged &d) {
        // A frame too large for a surface: the words the library gives for
        // such an image in the other formats.
        result.damage = d.detail.empty()
                            ? "Out of memory"
                            : failureReason({Failure::Kind::damagedGif, {}, 0, 0, d.detail});
    }
    return result;
}

}  // namespace zarn2vokk
