// The level's bytes for the checks that try other readings of them: another
// texture count, a record with a line too many or too few, a header line
// missing, the records a Ctrl-Z leaves out. A regular file is read again
// where a trial needs it, a block at a time, never held whole, so that
// memory grows neither with the file nor with its longest line; the page
// hands its bytes in memory. Every trial shares them: none is a copy.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "level/reader.h"
#include "level/source.h"

namespace zarn2vokk {

class LevelBytes {
public:
    explicit LevelBytes(std::string bytes);
    // The regular file PATH; null when it is none (a pipe cannot be read
    // twice) or cannot be opened.
    static std::unique_ptr<LevelBytes> open(const std::string &path);
    ~LevelBytes();
    LevelBytes(const LevelBytes &) = delete;
    LevelBytes &operator=(const LevelBytes &) = delete;

    uint64_t size() const { return size_; }
    // Up to N bytes from AT into BUF; fewer only at the end (or where the
    // file cannot be read any more).
    size_t read(uint64_t at, unsigned char *buf, size_t n) const;
    // The offset of the first byte C from FROM on; size() when there is none.
    uint64_t find(unsigned char c, uint64_t from) const;
    // The bytes from AT on that are at hand, at least one unless AT is at
    // the end; with FRESH, a whole block from AT. Valid until the next call.
    std::string_view from(uint64_t at, bool fresh = false) const
    {
        if (fresh || fd < 0 || at < blockAt || at >= blockAt + blockLen)
            return load(at, fresh);
        return std::string_view(reinterpret_cast<const char *>(block.data()) + (at - blockAt),
                                blockLen - size_t(at - blockAt));
    }
    static constexpr size_t blockSize = size_t(1) << 16;

    // A line longer than a block, once scanned: where it ends (its break
    // included) and what it makes. Kept for the lines read more than once.
    struct LongLine {
        uint64_t to = 0;  // the end of the range it was read in
        uint64_t end = 0;
        LineScan scan;
    };
    const LongLine *longLine(uint64_t at, uint64_t to) const;
    void keepLongLine(uint64_t at, LongLine line) const;

private:
    LevelBytes() = default;
    std::string_view load(uint64_t at, bool fresh) const;
    int fd = -1;
    std::string memory;
    uint64_t size_ = 0;
    mutable std::vector<unsigned char> block;
    mutable uint64_t blockAt = 0;
    mutable size_t blockLen = 0;
    mutable std::map<uint64_t, LongLine> longLines;
};

// A trial reading's source: pieces of the level's bytes, and bytes of its
// own in between.
class SplicedSource final : public ByteSource {
public:
    struct Piece {
        uint64_t from = 0, to = 0;  // a range of the level's bytes, when OWN is empty
        std::string_view own;
    };
    SplicedSource(const LevelBytes &bytes, std::vector<Piece> pieces);
    size_t read(unsigned char *buf, size_t n) override;
    int64_t sizeHint() const override { return total; }

private:
    const LevelBytes &bytes;
    std::vector<Piece> pieces;
    size_t piece = 0;
    uint64_t done = 0;  // bytes of the current piece read
    int64_t total = 0;
};

// Lines as the reader splits them (LF, CR LF or CR), from FROM to TO.
class LineCursor {
public:
    LineCursor(const LevelBytes &bytes, uint64_t from, uint64_t to, int64_t line = 1)
        : bytes_(&bytes), at_(from), to_(to), line_(line)
    {
    }
    bool atEnd() const { return at_ >= to_; }
    int64_t line() const { return line_; }  // the number of the next line
    uint64_t offset() const { return at_; }
    // Past the next line; past the end, an empty one.
    void next();
    // The next line as a number, as the reader takes it; false when it is
    // no number of that kind, or past the end.
    bool nextInt(int32_t &v);
    bool nextReal(float &v);
    // Moves on to line LINE (not before the current one); false past the end.
    bool skipTo(int64_t line);

private:
    const LevelBytes *bytes_;
    uint64_t at_, to_;
    int64_t line_;
    // Moves past the next line, handing it to ON first: its text when it
    // fits in a block, else (text empty) what it makes, scanned.
    template <class On> void take(On on);
    std::string_view window(uint64_t at, bool fresh = false) const;
    uint64_t pastBreak(uint64_t stop) const;
};

}  // namespace zarn2vokk
