// A record with a line too many or too few: every record after it is read
// out of step, and the map silently loses tiles and gains invented ones.
// Where the records stop looking like records, the lengths near that of
// each record before are tried, and the one after which the records line
// up again is named.
#include <algorithm>
#include <cstdlib>

#include "zarncheck/checks.h"
#include "zarncheck/records.h"

namespace {

// Records looked back from the first one that is out of step, line counts
// tried around each (less than the shortest record, 4), records that must
// read cleanly after a trial start, findings and searches at most.
constexpr size_t lookBack = 8;
constexpr int32_t deltas[] = {1, -1, 2, -2, 3, -3};
constexpr size_t enough = 16;
constexpr size_t mostFindings = 8, mostSearches = 64;

std::string kindText(const Tile &t)
{
    const std::string kind = " (kind " + std::to_string(t.T) + ")";
    if (isWallKind(t.T))
        return "a wall" + kind;
    if (isItemKind(t.T))
        return "an item" + kind;
    if (isAreaKind(t.T))
        return "a point" + kind;
    if (isTriggerKind(t.T))
        return "a trigger" + kind + " of subtype " + std::to_string(t.S);
    return "a tile of no known kind" + kind;
}

// Tile I looks read out of step, or is a wall on the built-in entry 0 right
// after a trigger, the record whose length most often is off.
bool readOutOfStep(const Level &L, size_t i)
{
    const Tile &t = L.TILES[i];
    if (looksOutOfStep(L, t, L.fields(t)))
        return true;
    return i > 0 && t.T <= ZARN_ACID2 && t.S == 0 && isTriggerKind(L.TILES[i - 1].T);
}

struct Trial {
    int64_t start = 0;  // the line the next record lines up at
    size_t record = 0;  // the record whose length is off
    int32_t delta = 0;
    int odd = 0;        // how odd the records read from there look
};

class Aligner {
public:
    Aligner(LevelCheck &check, const LevelBytes &lines, uint64_t end)
        : c(check), L(check.level), bytes(lines), textEnd(end)
    {
        complete = L.TILES.size() - (c.readWhole ? 0 : 1);
    }
    void run();

private:
    LevelCheck &c;
    const Level &L;
    const LevelBytes &bytes;
    uint64_t textEnd;     // the text the reader reads: up to the first byte 26
    size_t complete = 0;  // the records the reader read whole

    // A record read out of step; the record the reader stopped in is one.
    bool sign(size_t i) const { return i >= complete || readOutOfStep(L, i); }
    int odd(size_t i) const
    {
        return i >= complete ? strongOddness : oddness(L, L.TILES[i], L.fields(L.TILES[i]));
    }
    int32_t lengthOf(size_t i) const { return recordLength(L.TILES[i].T, L.TILES[i].S); }
    // How odd the records read from tile FROM to line LINE look.
    int oddnessBefore(size_t from, int64_t line) const
    {
        int n = 0;
        for (size_t i = from; i < L.TILES.size() && L.tileLines[i] < line; ++i)
            n += odd(i);
        return n;
    }
    int linesUp(const LineCursor &base, size_t record, int64_t start) const;
    bool find(size_t first, size_t from, const LineCursor &base, Trial &best) const;
};

// Whether the records read from START read cleanly, far enough or to the
// end, and look less odd than the lines read as they are: how odd they look
// if so, -1 if not.
int Aligner::linesUp(const LineCursor &base, size_t record, int64_t start) const
{
    LineCursor cur = base;
    if (!cur.skipTo(start))
        return -1;
    size_t read = 0;
    int odd = 0;
    Record r;
    while (read < enough && !cur.atEnd()) {
        if (!readRecord(cur, r) || looksOutOfStep(L, r.tile, r.fields))
            return -1;
        odd += oddness(L, r.tile, r.fields);
        ++read;
    }
    return read > 0 && odd < oddnessBefore(record + 1, cur.line()) ? odd : -1;
}

// The best trial for the records out of step from FIRST on, looking back
// no further than FROM: the records read from there least odd, then the
// earliest line to line up at, then the smallest change, then the latest
// record.
bool Aligner::find(size_t first, size_t from, const LineCursor &base, Trial &best) const
{
    bool found = false;
    const size_t low = first > from + lookBack ? first - lookBack : from;
    for (size_t k = first + 1; k-- > low;) {
        // A record that looks out of step itself is no record whose
        // length alone is off.
        if (k >= complete || looksOutOfStep(L, L.TILES[k], L.fields(L.TILES[k])))
            continue;
        const int32_t length = lengthOf(k);
        for (const int32_t d : deltas) {
            if (length + d < 1)
                continue;
            const int64_t start = L.tileLines[k] + length + d;
            const int odd = linesUp(base, k, start);
            if (odd < 0)
                continue;
            const bool better =
                !found || odd < best.odd ||
                (odd == best.odd &&
                 (start < best.start ||
                  (start == best.start && std::abs(d) < std::abs(best.delta))));
            if (better) {
                best = {start, k, d, odd};
                found = true;
            }
        }
    }
    return found;
}

void Aligner::run()
{
    size_t from = 0, findings = 0, searches = 0;
    // Only ever moved on: the records looked back from never go back.
    LineCursor walker(bytes, 0, textEnd);
    while (findings < mostFindings && searches < mostSearches) {
        size_t first = from;
        while (first < L.TILES.size() && !sign(first))
            ++first;
        if (first >= L.TILES.size())
            return;
        const size_t back = first > from + lookBack ? first - lookBack : from;
        if (!walker.skipTo(L.tileLines[back]))
            return;
        const LineCursor base = walker;
        ++searches;
        Trial t;
        // A record out of step that no other length explains (a kind that
        // is none, written so on purpose) is passed over.
        if (!find(first, from, base, t)) {
            from = first + 1;
            continue;
        }
        ++findings;

        // Read on from there until the reading meets the lines as read, or
        // stops looking like records.
        LineCursor cur = base;
        cur.skipTo(t.start);
        std::vector<Record> meant;
        Record r;
        int64_t stop = INT64_MAX;  // the first line past the difference
        size_t synced = SIZE_MAX;  // the record both readings start at there
        while (!cur.atEnd()) {
            const int64_t line = cur.line();
            const auto at = std::lower_bound(L.tileLines.begin() + long(t.record) + 1,
                                             L.tileLines.begin() + long(complete), line);
            if (at != L.tileLines.begin() + long(complete) && *at == line) {
                synced = size_t(at - L.tileLines.begin());
                stop = line;
                break;
            }
            if (!readRecord(cur, r) || looksOutOfStep(L, r.tile, r.fields)) {
                stop = line;
                break;
            }
            meant.push_back(r);
        }
        std::vector<Record> asRead;
        for (size_t i = t.record + 1; i < complete && L.tileLines[i] < stop; ++i)
            asRead.push_back(recordOf(L, i));
        const ReadingChange change = compareReadings(asRead, meant);

        const Tile &tile = L.TILES[t.record];
        const int32_t length = lengthOf(t.record);
        const std::string message =
            "read as " + kindText(tile) + ", the record takes " + std::to_string(length) +
            " lines, but it has " + std::to_string(length + t.delta) +
            ": the next record lines up at line " + std::to_string(t.start) +
            "; read out of step, " + counted(change.lost, "tile is", "tiles are") +
            " lost and " + std::to_string(change.invented) + " invented" +
            notableAmong(change.exits, change.doors, change.spawns, "among the lost");
        const ProblemList::Values values = {
            numberValue("kind", tile.T), numberValue("subtype", tile.S), numberValue("length", length),
            numberValue("has", length + t.delta), numberValue("next", t.start),
            numberValue("lost", int64_t(change.lost)), numberValue("invented", int64_t(change.invented))};
        if (change.lost + change.invented > 0 || !c.readWhole)
            c.problems.tileError(L, t.record, FindingCode::recordLength, message, values, {t.start});
        else
            c.problems.tileWarning(L, t.record, FindingCode::recordLength, message, values, {t.start});
        if (synced == SIZE_MAX)
            return;
        from = synced;
    }
}

} // namespace

void checkRecordAlignment(LevelCheck &c)
{
    // Another texture count explains the records out of step already.
    if (!c.listRead || c.brokenTail || c.level.TILES.empty() || c.countAdvised)
        return;
    const Level &L = c.level;
    const size_t complete = L.TILES.size() - (c.readWhole ? 0 : 1);
    bool any = !c.readWhole;
    for (size_t i = 0; i < complete && !any; ++i)
        any = readOutOfStep(L, i);
    if (!any)
        return;
    const LevelBytes *bytes = c.levelBytes();
    if (bytes == nullptr)
        return;
    Aligner(c, *bytes, bytes->find(26, 0)).run();
}
