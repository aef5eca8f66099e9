/*
 * Serves a level's bytes from memory or from an open file through one set of calls, and builds two
 * readers on it: one strings together ranges and inserted bytes, the other walks lines. The file
 * side holds a single block, which load refills, so a view into it lasts only until the block
 * moves. Line walking works on such views; a line that does not fit in a block is scanned piece by
 * piece and its result remembered under its start offset. The block and the remembered lines
 * change inside const methods, so all readers of one object share them.
 */
#include "zarncheck/levelbytes.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/readat.h"

namespace zarn2vokk {

namespace {

// Where the first line of V ends: V's size when it goes on past it. A short
// line is looked at byte by byte; a long one a stretch as long as what is
// behind at a time, so that neither costs much more than its own length.
size_t breakIn(std::string_view v)
{
    size_t i = 0;
    for (; i < v.size() && i < 64; ++i)
        if (v[i] == '\n' || v[i] == '\r')
            return i;
    while (i < v.size()) {
        // As much again as is already behind: after the first 64 bytes the stretches are 64, 128,
        // 256 and so on. A break at offset 100 is found in the stretch from 64 to 128.
        const size_t stretch = std::min(i, v.size() - i);
        size_t end = stretch;
        // The second search looks only in front of the first one's hit, so END becomes the earlier
        // of the two breaks.
        for (const char stop : {'\n', '\r'})
            if (const void *hit = std::memchr(v.data() + i, stop, end))
                end = size_t(static_cast<const char *>(hit) - (v.data() + i));
        if (end < stretch)
            return i + end;
        i += stretch;
    }
    return v.size();
}

// Long lines remembered at most: the searches cross the same few again and again.
constexpr size_t mostLongLines = 256;

}  // namespace

// The size is taken from the member, not from the moved-from parameter; this relies on memory
// being declared before size_.
LevelBytes::LevelBytes(std::string bytes) : memory(std::move(bytes)), size_(memory.size()) {}

std::unique_ptr<LevelBytes> LevelBytes::open(const std::string &path)
{
    // Not blocking: a FIFO given as the level has no writer any more.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return nullptr;
    struct stat st;
    // Asked of the open descriptor, not of the path, so the answer is about the very file that is
    // read later.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return nullptr;
    }
    std::unique_ptr<LevelBytes> b(new LevelBytes());
    b->fd = fd;
    // Fixed here: bytes appended to the file later are not seen, and a file cut short shows as a
    // read of 0 bytes.
    b->size_ = uint64_t(st.st_size);
    return b;
}

LevelBytes::~LevelBytes()
{
    if (fd >= 0)
        ::close(fd);
}

size_t LevelBytes::read(uint64_t at, unsigned char *buf, size_t n) const
{
    if (at >= size_)
        return 0;
    n = size_t(std::min<uint64_t>(n, size_ - at));
    if (fd < 0) {
        std::memcpy(buf, memory.data() + at, n);
        return n;
    }
    return readAt(fd, buf, n, at);
}

// Reads a file through a buffer of its own, so the shared block and the views into it stay as they
// are. Bytes that can no longer be read count as not found.
uint64_t LevelBytes::find(unsigned char c, uint64_t at) const
{
    if (fd < 0) {
        const size_t i = at < size_ ? memory.find(char(c), size_t(at)) : std::string::npos;
        return i == std::string::npos ? size_ : i;
    }
    std::vector<unsigned char> buf(blockSize);
    while (at < size_) {
        const size_t n = read(at, buf.data(), buf.size());
        if (n == 0)
            break;
        if (const void *hit = std::memchr(buf.data(), c, n))
            return at + uint64_t(static_cast<const unsigned char *>(hit) - buf.data());
        at += n;
    }
    return size_;
}

std::string_view LevelBytes::load(uint64_t at, bool fresh) const
{
    if (at >= size_)
        return {};
    // Bytes in memory are handed out whole to the end, so a line there never takes the long-line
    // path of LineCursor.
    if (fd < 0)
        return std::string_view(memory).substr(size_t(at));
    if (fresh || at < blockAt || at >= blockAt + blockLen) {
        block.resize(blockSize);
        blockAt = at;
        blockLen = read(at, block.data(), blockSize);
    }
    const size_t skip = size_t(at - blockAt);
    return std::string_view(reinterpret_cast<const char *>(block.data()) + skip, blockLen - skip);
}

const LevelBytes::LongLine *LevelBytes::longLine(uint64_t at, uint64_t to) const
{
    // The range's end must match too: the same line read in a range that ends earlier may be cut
    // off and make something else.
    const auto i = longLines.find(at);
    return i != longLines.end() && i->second.to == to ? &i->second : nullptr;
}

void LevelBytes::keepLongLine(uint64_t at, LongLine line) const
{
    // Emptying the map ends the life of the pointers longLine has given out, so one must not be
    // held across this call.
    if (longLines.size() >= mostLongLines)
        longLines.clear();
    longLines[at] = std::move(line);
}

SplicedSource::SplicedSource(const LevelBytes &levelBytes, std::vector<Piece> parts)
    : bytes(levelBytes), pieces(std::move(parts))
{
    // Clamped so that from <= to <= size, which keeps the subtractions from wrapping. With 100
    // bytes, 90 to 120 becomes 90 to 100, and 120 to 130 becomes the empty 100 to 100.
    for (Piece &p : pieces) {
        p.to = std::min(p.to, bytes.size());
        p.from = std::min(p.from, p.to);
        total += int64_t(p.own.empty() ? p.to - p.from : p.own.size());
    }
}

size_t SplicedSource::read(unsigned char *buf, size_t n)
{
    // One call gives bytes of one piece only, so it may return fewer than N before the end. N must
    // not be 0: a result of 0 ends the source for good.
    while (piece < pieces.size()) {
        const Piece &p = pieces[piece];
        const uint64_t length = p.own.empty() ? p.to - p.from : p.own.size();
        if (done >= length) {
            ++piece;
            done = 0;
            continue;
        }
        const size_t want = size_t(std::min<uint64_t>(n, length - done));
        size_t got = want;
        if (p.own.empty())
            got = bytes.read(p.from + done, buf, want);
        else
            std::memcpy(buf, p.own.data() + done, want);
        if (got == 0) {  // the file got shorter: what is left is gone
            piece = pieces.size();
            return 0;
        }
        done += got;
        return got;
    }
    return 0;
}

std::string_view LineCursor::window(uint64_t at, bool fresh) const
{
    const std::string_view v = bytes_->from(at, fresh);
    return v.substr(0, size_t(std::min<uint64_t>(v.size(), to_ > at ? to_ - at : 0)));
}

// Past the break at STOP: a CR followed by an LF is one break.
uint64_t LineCursor::pastBreak(uint64_t stop) const
{
    const std::string_view v = window(stop);
    if (v.empty())
        return to_;
    // The CR may be the last byte at hand, its LF the first of the next block. Fetching that may
    // refill the block, so V is not used after it. At the range's end a CR stands alone.
    if (v[0] == '\r' && stop + 1 < to_) {
        const std::string_view w = v.size() > 1 ? v.substr(1) : window(stop + 1);
        if (!w.empty() && w[0] == '\n')
            return stop + 2;
    }
    return stop + 1;
}

template <class On> void LineCursor::take(On on)
{
    ++line_;
    if (at_ >= to_) {
        on(std::string_view(), nullptr);
        return;
    }
    std::string_view w = window(at_);
    size_t i = breakIn(w);
    // The view may be short only because the line starts late in the block: 60000 bytes in, 5536
    // are left. A fresh block from the line's start tells whether it is really long.
    if (i == w.size() && at_ + w.size() < to_ && w.size() < LevelBytes::blockSize) {
        w = window(at_, true);
        i = breakIn(w);
    }
    if (i < w.size() || at_ + w.size() >= to_) {
        on(w.substr(0, i), nullptr);
        if (i == w.size())
            at_ = to_;
        else if (w[i] == '\n' || i + 1 < w.size())  // the break is in the window
            at_ += i + (w[i] == '\r' && w[i + 1] == '\n' ? 2 : 1);
        else
            at_ = pastBreak(at_ + i);
        return;
    }
    // Longer than a block: scanned as it goes by, once.
    if (const LevelBytes::LongLine *known = bytes_->longLine(at_, to_)) {
        on(std::string_view(), &known->scan);
        at_ = known->end;
        return;
    }
    LevelBytes::LongLine l;
    l.to = to_;
    // Stands when no break turns up or the file yields no more bytes: the cursor then lands on the
    // range's end, so loops until atEnd finish.
    l.end = to_;
    uint64_t p = at_;
    for (;;) {
        const std::string_view v = window(p);
        if (v.empty())
            break;
        const size_t j = breakIn(v);
        l.scan.feed(v.substr(0, j));
        p += j;
        if (j < v.size()) {
            l.end = pastBreak(p);
            break;
        }
    }
    // The scan must be handed over before the line is moved into the map below.
    on(std::string_view(), &l.scan);
    const uint64_t start = at_;
    at_ = l.end;
    bytes_->keepLongLine(start, std::move(l));
}

void LineCursor::next()
{
    take([](std::string_view, const LineScan *) {});
}

bool LineCursor::nextInt(int32_t &v)
{
    // Past the end V stays untouched and no line is counted; otherwise the line is used up even
    // when it is no number.
    if (atEnd())
        return false;
    bool ok = false;
    take([&](std::string_view text, const LineScan *scan) {
        ok = scan != nullptr ? scan->parseInt(v) : parseIntLine(text, v);
    });
    return ok;
}

bool LineCursor::nextReal(float &v)
{
    if (atEnd())
        return false;
    bool ok = false;
    take([&](std::string_view text, const LineScan *scan) {
        // Both ways of reading report success as 0.
        ok = (scan != nullptr ? scan->realResult(v) : parseRealLine(text, v)) == 0;
    });
    return ok;
}

bool LineCursor::skipTo(int64_t line)
{
    // When the cursor is already beyond LINE nothing moves and the answer is false.
    while (line_ < line && !atEnd())
        next();
    return line_ == line && !atEnd();
}

}  // namespace zarn2vokk
