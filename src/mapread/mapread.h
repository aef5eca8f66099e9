// Reads a whole map front to back: the signature, every block, every record
// the framing allows, as listing lines and problems, in the order a reader
// of the listing meets them. vokkdump prints them; vokkrender draws the
// records. Memory does not grow with the map.
#pragma once
#include <cstdint>
#include <string>

#include "mapread/blocks.h"
#include "mapread/problem.h"
#include "mapread/records.h"
#include "mapread/source.h"

namespace zarn2vokk {

namespace mapread {

class MapVisitor {
public:
    virtual ~MapVisitor() = default;
    // The signature line and every block line.
    virtual void line(const std::string &text) = 0;
    // A block, just before its line.
    virtual void block(const Block &) {}
    // Record `index` of a block of kind k (r holds the whole record, at is its
    // offset), with its listing line; its problems come just before it.
    virtual void record(const BlockKind &k, int64_t index, const uint8_t *r, uint64_t at,
                        const std::string &text) = 0;
    virtual void problem(const Problem &p) = 0;
    // False: record() gets an empty text, the problems all the same.
    virtual bool wantsLines() const { return true; }
};

// The record counts that references are checked against, from a walk over
// the block headers alone (references may point at blocks that come later).
RecordCounts countRecords(MapSource &source);

// Walks the map and tells v everything; throws RunError when the source
// fails.
void readMap(MapSource &source, MapVisitor &v);

}  // namespace mapread

}  // namespace zarn2vokk
