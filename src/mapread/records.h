// One record of a map as its listing line, with the problems the record
// itself shows: fields the writer never leaves that way, and references to
// textures or panels the map does not hold.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "mapread/problem.h"
#include "format/format.h"

namespace zarn2vokk {

namespace mapread {

// What references are checked against: the whole records of the map's first
// texture and panel blocks, -1 when it has no such block.
struct RecordCounts {
    int64_t textures = -1;
    int64_t panels = -1;
};

// The listing line of record `index` of a block of kind k, read from r (a
// whole record); at is its file offset. Appends its problems, in the order
// the line shows their fields.
std::string describeRecord(const BlockKind &k, int64_t index, const uint8_t *r, uint64_t at,
                           const RecordCounts &counts, std::vector<Problem> &problems);
// The same line without its leading blanks, appended to OUT: for a writer
// that puts a line per record into a buffer of its own.
void appendRecord(std::string &out, const BlockKind &k, int64_t index, const uint8_t *r,
                  uint64_t at, const RecordCounts &counts, std::vector<Problem> &problems);
// The same problems without the line, for a reader that only draws.
void checkRecord(const BlockKind &k, int64_t index, const uint8_t *r, uint64_t at,
                 const RecordCounts &counts, std::vector<Problem> &problems);

// A value by its constant's name where it has one: a bit set as its bits'
// names joined by "|" when every bit has a name; otherwise the number.
std::string showValue(ValueNames family, int64_t v);

// The fields the checks read, found by name in the format's layouts.
struct KeyFields {
    const Field &panelTex, &triggerType, &doorPanel;
};
KeyFields keyFields();

}  // namespace mapread

}  // namespace zarn2vokk
