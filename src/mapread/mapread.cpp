/*
 * Makes two passes over a map and passes what it finds to a visitor. The first pass steps through
 * the blocks to count texture and panel records; the second reads each record into one shared
 * buffer and describes or checks it against those counts. Each problem goes out next to the line
 * or record it belongs to, and those from finish() come last.
 */
#include "mapread/mapread.h"

#include <vector>

namespace zarn2vokk {

namespace mapread {

RecordCounts countRecords(MapSource &source)
{
    RecordCounts counts;
    BlockIterator it(source);
    Block b;
    while (it.next(b)) {
        if (b.kind == nullptr)
            continue;
        // A count below 0 means no such block has been met, so the first one wins: panel blocks of
        // 0 and then 5 records leave the count at 0.
        if (b.kind->type == BLOCK_TEXTURES && counts.textures < 0)
            counts.textures = int64_t(b.records);
        if (b.kind->type == BLOCK_PANELS && counts.panels < 0)
            counts.panels = int64_t(b.records);
    }
    return counts;
}

void readMap(MapSource &source, MapVisitor &v)
{
    const RecordCounts counts = countRecords(source);
    BlockIterator it(source);
    v.line(signatureLine(it.signature()));
    for (const Problem &p : it.signatureProblems())
        v.problem(p);
    uint8_t
        rec[HEADER_RECORD_SIZE > TRIGGER_RECORD_SIZE ? HEADER_RECORD_SIZE : TRIGGER_RECORD_SIZE];
    std::vector<Problem> problems;
    const bool lines = v.wantsLines();
    Block b;
    while (it.next(b)) {
        v.block(b);
        v.line(blockLine(b));
        for (const Problem &p : b.problems)
            v.problem(p);
        const auto rs = uint64_t(b.recordSize());
        for (uint64_t i = 0; i < b.records; ++i) {
            const uint64_t at = b.contentOffset() + i * rs;
            source.read(at, rec, size_t(rs));
            problems.clear();
            std::string text;
            if (lines)
                text = describeRecord(*b.kind, int64_t(i), rec, at, counts, problems);
            else
                checkRecord(*b.kind, int64_t(i), rec, at, counts, problems);
            for (const Problem &p : problems)
                v.problem(p);
            v.record(*b.kind, int64_t(i), rec, at, text);
        }
    }
    for (const Problem &p : it.finish())
        v.problem(p);
}

}  // namespace mapread

}  // namespace zarn2vokk
