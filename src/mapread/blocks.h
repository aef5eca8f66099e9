// The block framing of a map: the signature, then one block after another,
// each checked against what the writer produces (type, reserved field, size,
// order, the end block). The iterator reads only signature and block headers;
// the records of a block are read by whoever wants them, at
// contentOffset + i * recordSize.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "mapread/problem.h"
#include "mapread/source.h"
#include "format/format.h"

namespace zarn2vokk {

namespace mapread {

struct Block {
    int64_t index = 0;         // in file order, from 0
    uint64_t offset = 0;       // of the block header
    uint64_t headerBytes = 0;  // BLOCK_HEADER_SIZE, or fewer when the file cuts it short
    int64_t type = 0, reserved = 0, size = 0;
    const BlockKind *kind = nullptr;  // null for an unknown type or a cut header
    uint64_t records = 0;             // whole records of the block that lie in the file
    std::vector<Problem> problems;    // of this block's framing, in the order found

    bool cutShort() const { return headerBytes < uint64_t(BLOCK_HEADER_SIZE); }
    uint64_t contentOffset() const { return offset + uint64_t(BLOCK_HEADER_SIZE); }
    int64_t recordSize() const { return kind ? kind->recordSize : 0; }
};

class BlockIterator {
public:
    // Reads and checks the signature; throws RunError.
    explicit BlockIterator(MapSource &source);

    // The signature's bytes (fewer than 4 in a file too short for it).
    const std::string &signature() const { return signature_; }
    const std::vector<Problem> &signatureProblems() const { return signatureProblems_; }

    // The next block, or false when the framing allows no more.
    bool next(Block &block);
    // What only the end shows (no header block, no end block); call after
    // next() returned false.
    std::vector<Problem> finish() const;

private:
    MapSource &source_;
    std::string signature_;
    std::vector<Problem> signatureProblems_;
    uint64_t pos_ = 0;
    int64_t index_ = 0;
    bool done_ = false, checkEnd_ = true;
    bool sawHeader_ = false, sawEnd_ = false, broken_ = false;
    std::vector<int64_t> firstAt_;       // offset of each kind's first block, -1: none yet
    const BlockKind *latest_ = nullptr;  // the known block furthest along the order so far
};

// False for a file that is no map at all, damaged or not: at least as long
// as the signature, without it, and without a block header of a known type
// and reserved field 0 after it (a level or a picture given by mistake). A
// map whose signature alone is damaged, or a file too short to tell, is a map
// to check.
bool mightBeMap(MapSource &source);

// The listing lines of the signature and of a block.
std::string signatureLine(const std::string &signature);
std::string blockLine(const Block &block);

}  // namespace mapread

}  // namespace zarn2vokk
