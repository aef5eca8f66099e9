/*
 * Walks the framing of a map and gathers what is wrong with it as lists of problems instead of
 * stopping at the first. The iterator's constructor checks the signature, each next() reads one
 * block header and moves past the content by its size, and finish() adds what shows only once
 * next() has returned false. Offsets, order and end state are carried between these calls in the
 * iterator. Separate functions judge whether a file resembles a map at all and format the listing
 * lines.
 */
#include "mapread/blocks.h"

#include <cstring>

#include "common/quote.h"

namespace zarn2vokk {

namespace mapread {

namespace {

// An argument of plain int would fit both overloads equally well and not compile, so callers cast
// such values first.
std::string num(int64_t v) { return std::to_string(v); }
std::string num(uint64_t v) { return std::to_string(v); }

std::string bytes(uint64_t n) { return num(n) + (n == 1 ? " byte" : " bytes"); }

struct HeadFields {
    const Field &type = requireField(BLOCK_HEAD_LAYOUT, "TYPE");
    const Field &reserved = requireField(BLOCK_HEAD_LAYOUT, "RESERVED");
    const Field &size = requireField(BLOCK_HEAD_LAYOUT, "SIZE");
};

// Looked up afresh each time: a few names in a short table.
HeadFields headFields() { return HeadFields{}; }

std::string recordsText(int64_t n) { return num(n) + (n == 1 ? " record" : " records"); }

}  // namespace

BlockIterator::BlockIterator(MapSource &source) : source_(source), firstAt_(BLOCK_KIND_COUNT, -1)
{
    const uint64_t fileSize = source_.size();
    // A file of 2 bytes gives n = 2: only those are read, and signature_ holds just them.
    const uint64_t n = fileSize < sizeof MAP_SIGNATURE ? fileSize : sizeof MAP_SIGNATURE;
    uint8_t sig[sizeof MAP_SIGNATURE] = {};
    source_.read(0, sig, size_t(n));
    signature_.assign(reinterpret_cast<const char *>(sig), size_t(n));
    pos_ = n;
    if (n < sizeof MAP_SIGNATURE) {
        // Nothing more to say about a file that is not even a signature long.
        signatureProblems_.push_back(
            {0, "the file is too short for the signature (" + bytes(n) + ")"});
        // With these two flags next() returns false at once and finish() reports nothing, so the
        // short signature stays the only problem.
        done_ = true;
        checkEnd_ = false;
        return;
    }
    // A wrong signature is only noted; pos_ already stands behind it, so the blocks are still
    // walked.
    if (std::memcmp(sig, MAP_SIGNATURE, sizeof sig) != 0)
        signatureProblems_.push_back(
            {0, "signature " + quoteBytes(signature_) + " is not " +
                    quoteBytes(
                        {reinterpret_cast<const char *>(MAP_SIGNATURE), sizeof MAP_SIGNATURE})});
}

bool mightBeMap(MapSource &source)
{
    const uint64_t fileSize = source.size();
    if (fileSize < sizeof MAP_SIGNATURE)
        return true;
    uint8_t sig[sizeof MAP_SIGNATURE];
    source.read(0, sig, sizeof sig);
    if (std::memcmp(sig, MAP_SIGNATURE, sizeof sig) == 0)
        return true;
    if (fileSize - sizeof MAP_SIGNATURE < uint64_t(BLOCK_HEADER_SIZE))
        return false;
    uint8_t h[BLOCK_HEADER_SIZE];
    source.read(sizeof MAP_SIGNATURE, h, sizeof h);
    const HeadFields hf = headFields();
    const int64_t type = fieldValue(h, hf.type);
    // The range is tested before the narrowing cast, so that a value outside 32 bits can't turn
    // into a known type.
    return type >= INT32_MIN && type <= INT32_MAX && blockKindOf(int32_t(type)) != nullptr &&
           fieldValue(h, hf.reserved) == 0;
}

// Returns true for a damaged block too, with the damage in b.problems; if the next header can't be
// located, done_ makes the following call return false.
bool BlockIterator::next(Block &b)
{
    const uint64_t fileSize = source_.size();
    if (done_ || pos_ >= fileSize) {
        done_ = true;
        return false;
    }
    const HeadFields hf = headFields();
    b = Block{};
    b.index = index_++;
    b.offset = pos_;
    const uint64_t left = fileSize - pos_;
    const std::string name = "block " + num(b.index);
    auto problem = [&b](uint64_t at, std::string what) {
        b.problems.push_back({at, std::move(what)});
    };
    if (left < uint64_t(BLOCK_HEADER_SIZE)) {
        b.headerBytes = left;
        problem(b.offset, name + ": block header cut short (" + num(left) + " of " +
                              num(int64_t(BLOCK_HEADER_SIZE)) + " bytes)");
        broken_ = done_ = true;
        return true;
    }
    uint8_t h[BLOCK_HEADER_SIZE];
    source_.read(pos_, h, sizeof h);
    b.headerBytes = sizeof h;
    b.type = fieldValue(h, hf.type);
    b.reserved = fieldValue(h, hf.reserved);
    b.size = fieldValue(h, hf.size);
    b.kind = blockKindOf(int32_t(b.type));
    const BlockKind *k = b.kind;
    const std::string typeName = k ? blockName(k->type) : num(b.type);
    const std::string who = k ? name + " " + typeName : name;
    const uint64_t content = b.contentOffset();

    if (b.reserved != 0)
        problem(b.offset + hf.reserved.offset,
                who + ": reserved field is " + num(b.reserved) + ", not 0");
    const uint64_t typeAt = b.offset + hf.type.offset, sizeAt = b.offset + hf.size.offset;
    if (k == nullptr) {
        problem(typeAt, who + ": unknown block type " + typeName);
    } else if (k->type != BLOCK_END) {
        // The kind's position in BLOCK_KINDS is both its slot in firstAt_ and its place in the
        // required order, so reordering that table changes what counts as out of order.
        const size_t rank = size_t(k - BLOCK_KINDS);
        if (firstAt_[rank] >= 0)
            problem(typeAt, who + ": a second " + typeName + " block; the first is at offset " +
                                num(firstAt_[rank]));
        else if (latest_ != nullptr && latest_ > k)
            problem(typeAt, who + ": comes after " + blockName(latest_->type));
        if (firstAt_[rank] < 0)
            firstAt_[rank] = int64_t(b.offset);
        // Moves only forward: for kinds at positions 0, 3, 1, 2 both 1 and 2 are reported as
        // coming after 3.
        if (latest_ == nullptr || k > latest_)
            latest_ = k;
        sawHeader_ = sawHeader_ || k->type == BLOCK_HEADER;
    }

    if (k != nullptr && k->type == BLOCK_END) {
        // The end block closes the map whatever its size says.
        sawEnd_ = done_ = true;
        if (b.size != 0)
            problem(sizeAt, who + ": size " + num(b.size) + ", not 0");
        if (content < fileSize)
            problem(content, bytes(fileSize - content) + " after the end block");
        return true;
    }
    // Must come before the casts to uint64_t below, where a negative size would become a huge one.
    if (b.size < 0) {
        problem(sizeAt, who + ": size " + num(b.size) + " is negative");
        broken_ = done_ = true;
        return true;
    }
    // Can't wrap, since a whole header was read; comparing the size with the room also avoids a
    // sum that could overflow.
    const uint64_t room = fileSize - content;
    const bool past = uint64_t(b.size) > room;
    if (past)
        problem(sizeAt, who + ": size " + num(b.size) + " runs past the end of the file (" +
                            bytes(room) + " left)");
    if (k != nullptr && k->recordSize > 0) {
        const int64_t rs = k->recordSize;
        if (b.size % rs != 0)
            problem(sizeAt, who + ": size " + num(b.size) + " is not a whole number of " + num(rs) +
                                "-byte records");
        else if (k->records >= 0 && b.size / rs != k->records)
            problem(sizeAt, who + ": holds " + recordsText(b.size / rs) + ", not " +
                                num(int64_t(k->records)));
        // Counts only records present in the file: with 8-byte records, size 40 and 20 bytes left,
        // it is 20 / 8 = 2, not 5.
        b.records = (past ? room : uint64_t(b.size)) / uint64_t(rs);
    }
    if (past)
        broken_ = done_ = true;
    else
        pos_ = content + uint64_t(b.size);
    return true;
}

std::vector<Problem> BlockIterator::finish() const
{
    std::vector<Problem> problems;
    if (!checkEnd_)
        return problems;
    if (!sawHeader_)
        problems.push_back({sizeof MAP_SIGNATURE, "no header block"});
    // After a break the block concerned already carries its own problem, so a missing end block is
    // not reported on top.
    if (!sawEnd_ && !broken_)
        problems.push_back({source_.size(), "no end block"});
    return problems;
}

std::string signatureLine(const std::string &signature)
{
    return "signature " + quoteBytes(signature);
}

std::string blockLine(const Block &b)
{
    std::string s = "block " + num(b.index) + " offset=" + num(b.offset);
    // Type and size were never read from a cut header, so they are left out.
    if (b.cutShort())
        return s + " (cut short: " + num(b.headerBytes) + " of " + num(int64_t(BLOCK_HEADER_SIZE)) +
               " bytes)";
    s += " TYPE=" + (b.kind ? std::string(blockName(b.kind->type)) : num(b.type));
    if (b.reserved != 0)
        s += " RESERVED=" + num(b.reserved);
    s += " SIZE=" + num(b.size);
    if (b.kind && b.kind->recordSize > 0 && b.size >= 0) {
        // Taken from the stated size, even if the file ends sooner, unlike b.records: size 20 with
        // 8-byte records gives records=2 rest=4.
        s += " records=" + num(b.size / b.kind->recordSize);
        if (b.size % b.kind->recordSize != 0)
            s += " rest=" + num(b.size % b.kind->recordSize);
    }
    return s;
}

}  // namespace mapread

}  // namespace zarn2vokk
