// A record with lines missing or too many: every record after it is read
// out of step, and the map silently loses tiles and gains invented ones.
// Where the records stop looking like records, the lines around are read
// again as the records that need the fewest edits (a record lacking lines,
// a record with lines too many, lines after the last record, a texture
// count too high), each edit weighed with how odd the records it makes
// look; every edit of the cheapest reading is named.
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <deque>
#include <optional>
#include <utility>

#include "common/quote.h"
#include "convert/triggers.h"
#include "zarncheck/checks.h"
#include "zarncheck/records.h"

namespace zarn2vokk {

namespace {

// Records looked back from the first one that is out of step; lines past
// it that the reading may line up again at; records that must read cleanly
// from there; the most lines a record may gain (the longest record's);
// findings and searches at most.
constexpr size_t lookBack = 8;
constexpr int64_t reach = 48;
constexpr size_t enough = 16;
constexpr int32_t mostExtra = 10, longest = 10;
constexpr size_t mostFindings = 16, mostSearches = 64;
// Edits of one reading whose alternatives are looked for.
constexpr size_t mostAlternatives = 4;
// What an edit costs, beside three for each line it adds or takes (a few
// lines moved, not whole records lost) and three for each oddness point of
// the record it leaves (a record that looks out of step has three): more
// than one record that looks out of step, so that a record written odd on
// purpose is taken as written, but two edits cost about as much as the two
// such records in a row that lines read out of step between two mistakes
// give, so that mistakes a few records apart are named each.
constexpr int64_t editCost = 12, lineCost = 3;
// A kind no level has, or a texture index far past the list: what a
// coordinate read as a kind or a texture index looks like, odder than a
// wrong index written on purpose.
constexpr int absurdOddness = 4;
// A trigger that kept the lines of a longer subtype's layout (an exit that
// kept a teleport's destination or a door trigger's rectangle) where they
// make sense as such is the most common edit of all: cheaper than one
// record that looks out of step.
constexpr int64_t keptLinesCost = 4;
// A trigger that took the next record's first lines as its destination or
// rectangle: odd enough that the shorter layout it was written with wins.
constexpr int tookOddness = 2;
constexpr int64_t infinite = INT64_MAX / 4;
constexpr int64_t oddWeight = 3;
// Costs are kept times this, plus the position of each edit: of readings
// that cost the same, the one whose edits come first (the records read in
// step longest) wins.
constexpr int64_t scale = 1 << 16;

const char *const fieldNames[longest] = {"kind", "subtype", "X",  "Y",  "SX",
                                         "SY",   "X0",      "Y0", "X1", "Y1"};

std::string kindText(int32_t kind, int32_t subtype)
{
    std::string what;
    if (isWallKind(kind))
        what = "a wall";
    else if (kind == ZARN_MEDKIT_SMALL || kind == ZARN_MEDKIT_LARGE || kind == ZARN_MEDKIT_BLACK)
        what = "a medkit";
    else if (kind >= ZARN_DMPOINT && kind <= ZARN_BLUETEAMPOINT)
        what = "a spawn point";
    else if (isItemKind(kind))
        what = "an item";
    else if (isAreaKind(kind))
        what = "a point";
    else if (!isTriggerKind(kind))
        what = "a tile of no known kind";
    else if (subtype == ZARN_EXIT)
        what = "an exit";
    else if (subtype == ZARN_TELEPORT)
        what = "a teleport";
    else if (subtype == ZARN_CLOSEDOOR || subtype == ZARN_OPENDOOR || isTimedDoor(subtype))
        what = "a door trigger";
    else
        what = "a trigger";
    return what + " (kind " + std::to_string(kind) +
           (isTriggerKind(kind) ? ", subtype " + std::to_string(subtype) : std::string()) + ")";
}

// "X1 and Y1", "Y".
std::string fieldsText(int32_t from, int32_t to)
{
    std::string s;
    for (int32_t k = from; k < to && k < longest; ++k)
        s += std::string(k == from ? "" : k + 1 == to ? " and " : ", ") + fieldNames[k];
    return s;
}

std::string linesText(int64_t from, int64_t count)
{
    return count == 1 ? "line " + std::to_string(from)
                      : "lines " + std::to_string(from) + "-" + std::to_string(from + count - 1);
}

// One line of the lines read again, as each kind of number.
struct Line {
    bool isInt = false, isReal = false;
    int32_t i = 0;
    float r = 0;
};

// What takes the lines from a position to the next in a reading.
struct Step {
    int64_t from = -1;      // the position before, -1 for none
    int32_t lines = 0;      // the record's own lines
    int32_t delta = 0;      // lines it has more (or fewer) than that
    int32_t at = 0;         // where in the record the lines too many are
    bool trailing = false;  // lines after the last record
    bool count = false;     // names of the texture list that are the first record's lines
    int32_t fromRun = 0;    // the run of records out of step before
    int32_t copyAt = 0;     // lines too many as likely from here, a copy
};

// Records out of step one after the other are the mark of lines read out
// of step, more than each alone: the second in a row costs twice, the
// third and any after three times. The search's states are a position and
// that run.
constexpr int32_t runs = 3;

// Where the level's walls start, built the first time it is asked.
class WallCorners {
public:
    explicit WallCorners(const Level &level) : L(level) {}
    bool has(int32_t x, int32_t y) const
    {
        if (!built) {
            for (const Tile &t : L.TILES)
                if (isWallKind(t.T))
                    corners.emplace_back(t.X, t.Y);
            std::sort(corners.begin(), corners.end());
            built = true;
        }
        return std::binary_search(corners.begin(), corners.end(), std::make_pair(x, y));
    }

private:
    const Level &L;
    mutable bool built = false;
    mutable std::vector<std::pair<int32_t, int32_t>> corners;
};

// A trigger whose destination or rectangle starts with what reads as the
// next record's kind and subtype, a point in the level's corner where no
// wall starts: a shorter trigger given a longer subtype, which took the
// next record's first lines as its own.
bool tookNextRecord(const Level &L, const WallCorners &walls, const Tile &t, const TriggerFields &g)
{
    if (!isTriggerKind(t.T) || t.S == ZARN_EXIT || !isKnownTrigger(t.S))
        return false;
    const int32_t kind = g.X0, subtype = g.Y0;
    if (kind < 0 || kind > ZARN_SUIT || isTriggerKind(kind))
        return false;
    if (kind <= ZARN_ACID2 ? subtype < 1 || size_t(subtype) >= L.TEXTURES.size() : subtype != 0)
        return false;
    // A door's rectangle: its far corner is the next record's place.
    if (t.S != ZARN_TELEPORT && (g.X1 < 0 || g.Y1 < 0 || g.X1 >= L.WIDTH || g.Y1 >= L.HEIGHT ||
                                 g.X1 <= kind || g.Y1 <= subtype))
        return false;
    return !walls.has(kind, subtype);
}

class Repairer {
public:
    Repairer(LevelCheck &check, const WallCorners &wallCorners, const LevelBytes &levelBytes,
             uint64_t end)
        : c(check), L(check.level), walls(wallCorners), walker(levelBytes, 0, end)
    {
        complete = L.TILES.size() - (c.readWhole ? 0 : 1);
    }
    void run();

private:
    LevelCheck &c;
    const Level &L;
    const WallCorners &walls;
    // The text the reader reads (up to the first byte 26), only ever
    // moved on.
    LineCursor walker;
    size_t complete = 0;  // the records the reader read whole
    size_t findings = 0;
    // Records that start among the texture names, with the count named
    // already: the reader's tiles are numbered that many fewer.
    int64_t namesOffset = 0;
    std::vector<std::pair<size_t, int64_t>> renumber;
    // The record the reader stops in, numbered in the reading that lines
    // up when that reading ends at it (-1: as the reader numbers it).
    int64_t stopNumber = -1;
    void renumberStop();

    // The lines read again, from line FIRST.
    int64_t first = 0;
    std::vector<Line> lines;
    bool toEnd = false;  // the lines reach the end of the text
    // Plain integers at the end of the texture list, when the lines start
    // right after it.
    int64_t integerNames = 0;

    // The search's costs and steps, by position from FIRST; the end of
    // the text when read to there is position lines.size().
    std::vector<int64_t> cost;
    std::vector<Step> steps;
    int64_t trailingCost = infinite;
    Step trailingStep;

    bool sign(size_t i) const;
    void readLines(int64_t from, int64_t count);
    // The GAP lines from AT of the record's layout missing instead.
    bool record(int64_t p, int32_t lineCount, int32_t drop, int32_t at, Record &r,
                int32_t gap = 0) const;
    int recordOddness(const Record &r) const;
    bool keptLayout(int64_t p, int32_t length, int32_t d) const;
    bool repeats(int64_t p, int32_t d) const
    {
        if (p - d < 0)
            return false;
        for (int32_t k = 0; k < d; ++k) {
            const Line &a = lines[size_t(p + k)], &b = lines[size_t(p - d + k)];
            if (a.isInt != b.isInt || a.isReal != b.isReal || (a.isInt && a.i != b.i) ||
                (a.isReal && !(a.r == b.r)))
                return false;
        }
        return true;
    }
    void search(int64_t banFrom, int32_t banDelta);
    int64_t verify(int64_t p) const;
    struct Best {
        int64_t total = infinite;
        int64_t end = -1;  // the position it lines up at, lines.size() for the end
        bool trailing = false;
        int32_t run = 0;  // the state it ends in
    };
    Best best(int64_t signAt) const;
    std::vector<Step> path(const Best &b) const;
    // Where a window's reading ends: meeting the reader's at a tile, at the
    // end of the text, or at a record that looks out of step again.
    struct Outcome {
        bool nothing = false;  // no edit explains the lines
        size_t synced = SIZE_MAX;
        int64_t again = -1;      // the record out of step, when read on to one
        int64_t backLine = 0;    // where the next window starts then
        int64_t backNumber = 0;  // and that record's number
    };
    Outcome window(int64_t from, int64_t tileNumber, int64_t signLine);
    void nameCount(int32_t integers, const ReadingChange &change);
    // Another reading's first edit, as cheap.
    struct Other {
        bool any = false;
        int64_t tile = 0, line = 0;
        int32_t delta = 0;
        bool trailing = false;
        int32_t run = 0;  // the state it ends in
    };
    void name(const std::vector<Step> &edits, const std::vector<int64_t> &editTiles,
              const std::vector<Record> &meant, int64_t spanEnd, const std::vector<Other> &others);
};

// Tile I looks read out of step, or is a wall on the built-in entry 0 right
// after a trigger, the record whose length most often is off, or a trigger
// that took the next record's lines.
bool readOutOfStep(const Level &L, const WallCorners &walls, size_t i)
{
    const Tile &t = L.TILES[i];
    if (looksOutOfStep(L, t, L.fields(t)))
        return true;
    if (i > 0 && t.T <= ZARN_ACID2 && t.S == 0 && isTriggerKind(L.TILES[i - 1].T))
        return true;
    return isTriggerKind(t.T) && tookNextRecord(L, walls, t, L.fields(t));
}

bool Repairer::sign(size_t i) const { return i >= complete || readOutOfStep(L, walls, i); }

void Repairer::readLines(int64_t from, int64_t count)
{
    walker.skipTo(from);
    LineCursor asInt = walker, asReal = walker;
    first = walker.line();
    lines.clear();
    while (int64_t(lines.size()) < count && !asInt.atEnd()) {
        Line l;
        const uint64_t at = asInt.offset();
        l.isInt = asInt.nextInt(l.i);
        l.isReal = asReal.nextReal(l.r);
        // A huge line that only the real reading takes (its number ends at
        // a byte 0) is no number a modder wrote.
        if (!l.isInt && asInt.offset() - at > LevelBytes::blockSize)
            l.isReal = false;
        lines.push_back(l);
    }
    toEnd = asInt.atEnd();
}

// The record at P of LINECOUNT lines, the DROP lines from AT in it left
// out (none when DROP is 0); lines past LINECOUNT - DROP, or the GAP ones
// from AT, that it lacks read as plausible values. False when one of its lines is no number of
// the kind it needs.
bool Repairer::record(int64_t p, int32_t lineCount, int32_t drop, int32_t at, Record &r,
                      int32_t gap) const
{
    const int64_t n = int64_t(lines.size());
    const int32_t present = lineCount - drop;
    auto lineOf = [&](int32_t k) -> const Line * {
        if (gap > 0 && k >= at && k < at + gap)
            return nullptr;
        if (gap == 0 && k >= present)
            return nullptr;
        const int64_t q = p + (gap > 0               ? (k >= at ? k - gap : k)
                               : k >= at && drop > 0 ? k + drop
                                                     : k);
        return q < n ? &lines[size_t(q)] : nullptr;
    };
    r = Record{};
    r.line = first + p;
    Tile &t = r.tile;
    TriggerFields &g = r.fields;
    int32_t k = 0;
    auto integer = [&](int32_t &v, int32_t missing) {
        const Line *l = lineOf(k++);
        if (l == nullptr) {
            v = missing;
            return true;
        }
        v = l->i;
        return l->isInt;
    };
    auto real = [&](float &v) {
        const Line *l = lineOf(k++);
        if (l == nullptr) {
            v = 1;
            return true;
        }
        v = l->r;
        return l->isReal;
    };
    if (!integer(t.T, 0) || !integer(t.S, 0) || !integer(t.X, 0) || !integer(t.Y, 0))
        return false;
    if (isTriggerKind(t.T)) {
        if (!real(g.SX) || !real(g.SY))
            return false;
        if (t.S != ZARN_EXIT && (!integer(g.X0, 0) || !integer(g.Y0, 0)))
            return false;
        // A rectangle's missing corner makes it no emptier than it is.
        const auto past = [](int32_t v) { return int32_t(uint32_t(v) + 1u); };
        if (t.S != ZARN_EXIT && t.S != ZARN_TELEPORT &&
            (!integer(g.X1, past(g.X0)) || !integer(g.Y1, past(g.Y0))))
            return false;
    }
    // Lines left out are lines of numbers too: a line of text is no line
    // of a record that moved, but a record mistyped.
    for (int32_t d = 0; d < drop; ++d) {
        const int64_t q = p + at + d;
        if (q >= n || !(lines[size_t(q)].isInt || lines[size_t(q)].isReal))
            return false;
    }
    r.lines = recordLength(t.T, t.S);
    return true;
}

int Repairer::recordOddness(const Record &r) const
{
    // Lines it lacks read as plausible, save the kind and the subtype. An
    // item, a point or a lift has no use for its subtype: one that is not 0
    // is more likely a line of another record.
    const Tile &t = r.tile;
    const bool spare = t.T > ZARN_ACID2 && t.T <= ZARN_SUIT && !isTriggerKind(t.T) && t.S != 0;
    const int64_t textures = int64_t(L.TEXTURES.size());
    const bool absurd =
        t.T < 0 || t.T > 255 || (t.T <= ZARN_ACID2 && (t.S < -1 || int64_t(t.S) > textures + 16));
    return oddness(L, t, r.fields) + (spare ? 1 : 0) + (absurd ? absurdOddness : 0) +
           (tookNextRecord(L, walls, t, r.fields) ? tookOddness : 0);
}

// Whether the D lines after the trigger of LENGTH lines at P are what a
// longer trigger has there: a destination inside the level, a rectangle
// with room inside it.
bool Repairer::keptLayout(int64_t p, int32_t length, int32_t d) const
{
    const Line &kind = lines[size_t(p)], &subtype = lines[size_t(p + 1)];
    if (!isTriggerKind(kind.i) || !isKnownTrigger(subtype.i) ||
        (length + d != 8 && length + d != 10))
        return false;
    // The fields from X0 on, the record's own and the kept ones.
    int32_t f[4] = {};
    for (int32_t k = 6; k < length + d; ++k) {
        const Line &l = lines[size_t(p + k)];
        if (!l.isInt)
            return false;
        f[k - 6] = l.i;
    }
    auto inside = [&](int32_t x, int32_t y) {
        return x >= 0 && y >= 0 && x <= L.WIDTH && y <= L.HEIGHT;
    };
    if (!inside(f[0], f[1]))
        return false;
    return length + d == 8 || (f[2] > f[0] && f[3] > f[1] && inside(f[2], f[3]));
}

// The cheapest reading from position 0 to each position, but for the edit
// at BANFROM with BANDELTA lines more (0: the lines after the last record).
void Repairer::search(int64_t banFrom, int32_t banDelta)
{
    const int64_t n = int64_t(lines.size());
    cost.assign(size_t(n + 1) * runs, infinite);
    steps.assign(size_t(n + 1) * runs, Step{});
    trailingCost = infinite;
    // The reading starts where the reader's does, or, the texture count too
    // high by J, J lines before: the last J names are the first record's.
    // A plain integer as a texture name is as odd as a record that looks
    // out of step.
    for (int64_t j = 0; j <= integerNames; ++j) {
        const int64_t names = (integerNames - j) * oddWeight * strongOddness;
        cost[size_t(integerNames - j) * runs] = (names + (j > 0 ? editCost + j : 0)) * scale;
        steps[size_t(integerNames - j) * runs].count = j > 0;
    }
    int64_t here = 0;
    int32_t run = 0;
    // To TO, at a cost of ADDED more than here, the record it reads of
    // ODD oddness.
    auto offer = [&](int64_t to, int64_t added, int odd, const Record &rec, Step s) {
        // But a trigger whose only oddness is a subtype that is none: those
        // are written so, one after another, to see what they do.
        const Tile &t = rec.tile;
        const bool unknownSubtype = isTriggerKind(t.T) && !isKnownTrigger(t.S) &&
                                    rec.fields.SX >= 0 && rec.fields.SX <= 64 &&
                                    rec.fields.SY >= 0 && rec.fields.SY <= 64;
        const bool outOfStep = odd >= strongOddness && !unknownSubtype;
        const int32_t next = outOfStep ? std::min(run + 1, runs - 1) : 0;
        const int64_t v = here +
                          (added + (outOfStep ? oddWeight * strongOddness * run : 0)) * scale +
                          (s.delta != 0 ? s.from : 0);
        const size_t k = size_t(to) * runs + size_t(next);
        s.fromRun = run;
        if (to <= n && v < cost[k]) {
            cost[k] = v;
            steps[k] = s;
        }
    };
    Record r;
    for (int64_t state = 0; state < n * runs; ++state) {
        const int64_t p = state / runs;
        run = int32_t(state % runs);
        here = cost[size_t(state)];
        if (here >= infinite)
            continue;
        const int64_t rest = n - p;
        bool numbers = toEnd && rest <= mostExtra;
        for (int64_t q = p; numbers && q < n; ++q)
            numbers = lines[size_t(q)].isInt || lines[size_t(q)].isReal;
        // The start of a record, cut short or with a line mistyped, as the
        // reader says, is no lines too many.
        if (numbers && rest >= 2 && lines[size_t(p)].isInt && lines[size_t(p + 1)].isInt) {
            const int32_t length = recordLength(lines[size_t(p)].i, lines[size_t(p + 1)].i);
            if (record(p, int32_t(std::min<int64_t>(rest, 2)), 0, 0, r) &&
                !looksOutOfStep(L, r.tile, r.fields) &&
                (rest < length || !record(p, length, 0, 0, r)))
                numbers = false;
        }
        if (numbers && !(p == banFrom && banDelta == 0) &&
            here + (editCost + lineCost * rest - 1) * scale + p < trailingCost) {
            trailingCost = here + (editCost + lineCost * rest - 1) * scale + p;
            trailingStep = {p, 0, int32_t(rest), 0, true, false, run};
        }
        if (rest < 2 || !lines[size_t(p)].isInt || !lines[size_t(p + 1)].isInt)
            continue;
        const int32_t length = recordLength(lines[size_t(p)].i, lines[size_t(p + 1)].i);
        // As it is.
        if (rest >= length && record(p, length, 0, 0, r)) {
            const int odd = recordOddness(r);
            offer(p + length, oddWeight * odd, odd, r, {p, length, 0, 0, false, false});
        }
        // Lines too many, from AT in the record: the latest place of the
        // least odd record.
        for (int32_t d = 1; d <= mostExtra && length + d <= rest; ++d) {
            if (p == banFrom && d == banDelta)
                continue;
            // Of places as good, the latest leaves the record's values where
            // they are; lines that repeat the ones before them are a copy
            // too many, by a hair the likelier (the cost less one), unless
            // every place as good repeats (a run of equal lines), and named
            // beside it when it is another place.
            int best = INT_MAX, bestAt = 0, copyAt = 0;
            bool plain = false;
            Record bestRecord;
            for (int32_t at = length; at >= 2; --at) {
                Record e;
                if (!record(p, length + d, d, at, e))
                    continue;
                const int odd = recordOddness(e);
                const bool copy = repeats(p + at, d);
                if (odd < best) {
                    best = odd;
                    bestAt = at;
                    bestRecord = e;
                    copyAt = 0;
                    plain = false;
                }
                if (odd == best) {
                    if (copy && copyAt == 0)
                        copyAt = at;
                    plain = plain || !copy;
                }
            }
            if (best != INT_MAX) {
                const bool copied = copyAt != 0 && plain;
                const int32_t costAt = copied ? copyAt : bestAt;
                Step s{p, length, d, bestAt, false, false};
                if (copied && copyAt != bestAt)
                    s.copyAt = copyAt;
                // A trigger's length is the one most often off: of lines too
                // many that read the same anywhere, those at its end.
                const bool triggerEnd = costAt == length && isTriggerKind(lines[size_t(p)].i);
                offer(p + length + d,
                      (costAt == length && keptLayout(p, length, d) ? keptLinesCost
                                                                    : editCost + lineCost * d) +
                          oddWeight * best - (copied ? 1 : 0) - (triggerEnd ? 1 : 0),
                      best, bestRecord, s);
            }
        }
        // Lines missing, from AT on: the kind and the subtype are kept. Of
        // places as good, the latest.
        for (int32_t has = length - 1; has >= 2 && has <= rest; --has) {
            if (p == banFrom && has - length == banDelta)
                continue;
            const int32_t gap = length - has;
            int best = INT_MAX, bestAt = 0;
            Record bestRecord;
            for (int32_t at = has; at >= 2; --at) {
                Record e;
                if (!record(p, length, 0, at, e, gap))
                    continue;
                const int odd = recordOddness(e);
                if (odd < best) {
                    best = odd;
                    bestAt = at;
                    bestRecord = e;
                }
            }
            if (best == INT_MAX)
                continue;
            // A trigger left with a shorter subtype's whole layout.
            const bool layout = bestAt == has && isTriggerKind(lines[size_t(p)].i) &&
                                isKnownTrigger(lines[size_t(p + 1)].i) && (has == 6 || has == 8);
            offer(p + has, (layout ? keptLinesCost : editCost + gap) + oddWeight * best, best,
                  bestRecord, {p, length, -gap, bestAt, false, false});
        }
    }
}

// How odd the records read as they are from P look, enough of them or all
// to the end; infinite when one of them looks out of step or does not read.
int64_t Repairer::verify(int64_t p) const
{
    const int64_t n = int64_t(lines.size());
    int64_t odd = 0;
    size_t read = 0;
    Record r;
    while (read < enough && p < n) {
        if (!lines[size_t(p)].isInt || p + 1 >= n || !lines[size_t(p + 1)].isInt)
            return infinite;
        const int32_t length = recordLength(lines[size_t(p)].i, lines[size_t(p + 1)].i);
        if (p + length > n || !record(p, length, 0, 0, r) || looksOutOfStep(L, r.tile, r.fields))
            return infinite;
        odd += oddWeight * recordOddness(r);
        p += length;
        ++read;
    }
    return read == enough || (p == n && toEnd) ? odd : infinite;
}

Repairer::Best Repairer::best(int64_t signAt) const
{
    // The cheapest way to have read up to line Q, whatever the run.
    const auto cheapestAt = [this](int64_t q) {
        int32_t least = 0;
        for (int32_t r = 1; r < runs; ++r)
            if (cost[size_t(q) * runs + size_t(r)] < cost[size_t(q) * runs + size_t(least)])
                least = r;
        return std::pair{cost[size_t(q) * runs + size_t(least)], least};
    };
    Best b;
    const int64_t n = int64_t(lines.size());
    for (int64_t q = signAt + 1; q <= n; ++q) {
        // Past the reach, only the end of the text.
        if (q > signAt + reach && !(q == n && toEnd))
            continue;
        const auto [at, least] = cheapestAt(q);
        if (at >= infinite)
            continue;
        const int64_t v = verify(q);
        if (v < infinite && at + v * scale < b.total)
            b = {at + v * scale, q, false, least};
    }
    // Another mistake within the records that must read cleanly after the
    // cheapest ending: the furthest ending that reads cleanly, up to twice
    // the reach, compares the readings over the same lines, with both
    // mistakes; its path is taken when it does not start as that one's.
    if (b.end >= 0) {
        for (int64_t q = std::min(n, signAt + 2 * reach); q > b.end; --q) {
            const auto [at, least] = cheapestAt(q);
            if (at >= infinite)
                continue;
            const int64_t v = verify(q);
            if (v < infinite) {
                const Best later{at + v * scale, q, false, least};
                const std::vector<Step> one = path(b), two = path(later);
                bool differs = false;
                for (size_t k = 0; k < one.size() && !differs; ++k)
                    differs = k >= two.size() || one[k].from != two[k].from ||
                              one[k].delta != two[k].delta;
                if (differs)
                    b = later;
                break;
            }
        }
    }
    if (trailingCost < b.total)
        b = {trailingCost, n, true, 0};
    return b;
}

std::vector<Step> Repairer::path(const Best &b) const
{
    std::vector<Step> all;
    int64_t p = b.end;
    int32_t run = b.run;
    if (b.trailing) {
        all.push_back(trailingStep);
        p = trailingStep.from;
        run = trailingStep.fromRun;
    }
    while (p >= 0 && steps[size_t(p) * runs + size_t(run)].from >= 0) {
        const Step &s = steps[size_t(p) * runs + size_t(run)];
        all.push_back(s);
        p = s.from;
        run = s.fromRun;
    }
    std::reverse(all.begin(), all.end());
    if (p >= 0 && p < integerNames)
        all.insert(all.begin(), Step{p, 0, int32_t(integerNames - p), 0, false, true});
    return all;
}

// Reads again from line FROM, a record numbered TILENUMBER in the reading
// that lines up, past the record out of step at SIGNLINE.
Repairer::Outcome Repairer::window(int64_t from, int64_t tileNumber, int64_t signLine)
{
    Outcome out;
    // Plain integers at the end of the texture list, right before the
    // first record: maybe its lines.
    integerNames = 0;
    if (from == L.tileLines[0] && L.TEXTURES.size() >= 2 && c.read.namesMissing == 0) {
        for (size_t i = L.TEXTURES.size() - 1; i >= 1 && integerNames < 8; --i) {
            // An activation area's size is a real number.
            int32_t v = 0;
            float f = 0;
            const std::string &name = L.TEXTURES[i].NAME;
            if (L.TEXTURES[i].nameBytes >= 0 ||
                (!parseIntLine(name, v) && parseRealLine(name, f) != 0))
                break;
            ++integerNames;
        }
    }
    readLines(from - integerNames,
              signLine - from + integerNames + reach + int64_t(enough) * longest + longest);
    const int64_t signAt = signLine - first;
    search(-1, 0);
    const Best b = best(signAt);
    if (b.end < 0) {
        out.nothing = true;  // nothing lines up
        return out;
    }
    const std::vector<Step> all = path(b);
    std::vector<Step> edits;
    std::vector<int64_t> editTiles;
    std::vector<Record> meant;
    int64_t number = tileNumber;
    // Read from the first record without the names that are its lines:
    // numbered as with the count named.
    if (from == L.tileLines[0] && (all.empty() || !all[0].count))
        number += namesOffset;
    const int64_t firstNumber = number;
    Record r;
    for (const Step &s : all) {
        if (s.count) {
            edits.push_back(s);
            editTiles.push_back(-1);
            continue;
        }
        if (s.delta != 0 || s.trailing) {
            edits.push_back(s);
            editTiles.push_back(s.trailing ? number - 1 : number);
        }
        if (!s.trailing) {
            if (s.delta > 0)
                record(s.from, s.lines + s.delta, s.delta, s.at, r);
            else
                record(s.from, s.lines, 0, s.at, r, -s.delta);
            meant.push_back(r);
            ++number;
        }
    }
    // The last record lacking lines at the end of the text: a file cut
    // short, as the reader says when it stops at that record.
    if (!edits.empty() && !c.readWhole && L.tileLines.back() == first + edits.back().from &&
        b.end == int64_t(lines.size()) && toEnd && !b.trailing && edits.back().delta < 0 &&
        edits.back().from + edits.back().lines + edits.back().delta == b.end) {
        stopNumber = editTiles.back();
        edits.pop_back();
        editTiles.pop_back();
    }
    if (edits.empty()) {
        out.nothing = true;
        return out;
    }
    // For each edit, another reading just as cheap without it: its first
    // edit that is none of this reading's.
    std::vector<Other> others(edits.size());
    for (size_t e = 0; e < edits.size() && e < mostAlternatives; ++e) {
        const Step &edit = edits[e];
        search(edit.count ? -2 : edit.from, edit.trailing ? 0 : edit.delta);
        const Best b2 = best(signAt);
        if (b2.end < 0 || b2.total / scale != b.total / scale)
            continue;
        int64_t k = firstNumber;
        for (const Step &s : path(b2)) {
            if ((s.delta == 0 && !s.trailing) || s.count) {
                k += s.count ? 0 : 1;
                continue;
            }
            const Other o{true, s.trailing ? k - 1 : k, first + s.from, s.delta, s.trailing};
            k += s.trailing ? 0 : 1;
            // Lines after the last record, or the last record's lines too
            // many: the same.
            bool known = false;
            for (size_t j = 0; j < edits.size(); ++j)
                known = known ||
                        (!edits[j].count && o.tile == editTiles[j] && o.delta == edits[j].delta);
            if (!known) {
                others[e] = o;
                break;
            }
        }
    }

    // Read on from there as the reader would, until the reading meets the
    // reader's at a record's start or stops looking like records.
    LineCursor cur = walker;
    cur.skipTo(first + b.end);
    size_t synced = SIZE_MAX;
    int64_t stop = b.trailing ? first + b.end : INT64_MAX;
    const size_t lined = meant.size();  // the records up to where it lines up
    const auto back =
        size_t(std::lower_bound(L.tileLines.begin(), L.tileLines.begin() + long(complete), from) -
               L.tileLines.begin());
    // The record right after the reading's own was weighed by the search
    // with it: a wall on entry 0 after the trigger it ends with is no mark.
    int32_t previousT = -1;
    while (!b.trailing && !cur.atEnd()) {
        const int64_t line = cur.line();
        const auto at = std::lower_bound(L.tileLines.begin() + long(back),
                                         L.tileLines.begin() + long(complete), line);
        if (at != L.tileLines.begin() + long(complete) && *at == line) {
            synced = size_t(at - L.tileLines.begin());
            stop = line;
            break;
        }
        if (!readRecord(cur, r) || looksOutOfStep(L, r.tile, r.fields) ||
            (r.tile.T <= ZARN_ACID2 && r.tile.S == 0 && isTriggerKind(previousT))) {
            stop = line;
            out.again = line;
            // The next search looks back as far, but not into this one's.
            const size_t k = meant.size() > lined + lookBack ? meant.size() - lookBack : lined;
            out.backLine = k < meant.size() ? meant[k].line : line;
            out.backNumber = firstNumber + int64_t(k);
            break;
        }
        previousT = r.tile.T;
        meant.push_back(r);
    }
    if (stop == INT64_MAX)
        stop = cur.line();
    name(edits, editTiles, meant, stop, others);
    if (synced != SIZE_MAX)
        renumber.emplace_back(synced, firstNumber + int64_t(meant.size()) - int64_t(synced));
    out.synced = synced;
    return out;
}

// Each edit as a finding, with what the reader's reading loses and invents
// against the one that lines up, from its record to the next edit's.
void Repairer::name(const std::vector<Step> &edits, const std::vector<int64_t> &editTiles,
                    const std::vector<Record> &meant, int64_t spanEnd,
                    const std::vector<Other> &others)
{
    for (size_t e = 0; e < edits.size() && findings < mostFindings; ++e) {
        const Other &o = others[e];
        const std::string otherText =
            !o.any ? std::string()
            : o.trailing
                ? "; or just as well, " + linesText(o.line + c.lineShift, o.delta) +
                      " after tile " + std::to_string(o.tile) + (o.delta == 1 ? " is" : " are") +
                      " no tile record"
                : "; or just as well, tile " + std::to_string(o.tile) + " (line " +
                      std::to_string(o.line + c.lineShift) + ") " +
                      (o.delta > 0
                           ? "has " + counted(size_t(o.delta), "line", "lines") + " too many"
                           : "lacks " + counted(size_t(-o.delta), "line", "lines"));
        const Step &s = edits[e];
        const int64_t line = first + s.from;
        const int64_t to = e + 1 < edits.size() ? first + edits[e + 1].from : spanEnd;
        // A record that lacks lines is read with the next record's in the
        // reader's reading: it is there, misplaced, not lost.
        const int64_t own = s.delta < 0 ? line : INT64_MIN;
        std::vector<Record> asRead, wanted;
        const auto start =
            std::lower_bound(L.tileLines.begin(), L.tileLines.begin() + long(complete), line);
        for (auto i = size_t(start - L.tileLines.begin()); i < complete && L.tileLines[i] < to; ++i)
            if (L.tileLines[i] != own)
                asRead.push_back(recordOf(L, i));
        for (const Record &r : meant)
            if (r.line >= line && r.line < to && r.line != own)
                wanted.push_back(r);
        const ReadingChange change = compareReadings(asRead, wanted);
        c.explained.emplace_back(line, to);
        // Where the lines are in the file as it is (a header line added or
        // left out before the records were read).
        const int64_t shown = line + c.lineShift;
        ++findings;
        const std::string lossText =
            "; converted as it stands, " + counted(change.lost, "tile is", "tiles are") +
            " lost and " + std::to_string(change.invented) + " invented" +
            notableAmong(change.exits, change.doors, change.spawns, "among the lost");
        const bool error = change.lost + change.invented > 0 || !c.readWhole;
        if (s.count) {
            nameCount(s.delta, change);
            continue;
        }
        const std::string &other = otherText;
        const bool alternative = o.any;
        if (s.trailing) {
            const Record *last = nullptr;
            for (const Record &r : meant)
                if (r.line < line)
                    last = &r;
            const std::string what =
                last == nullptr ? "the last record" : kindText(last->tile.T, last->tile.S);
            const std::string text =
                (s.delta == 1 ? "the line after " + what + ", the last record, is"
                              : "the " + std::to_string(s.delta) + " lines after " + what +
                                    ", the last record, are") +
                " no tile record: remove " + linesText(shown, s.delta) + other;
            const FindingValue values[] = {numberValue("lines", s.delta),
                                           numberValue("otherTile", o.tile),
                                           numberValue("otherDelta", o.delta)};
            if (alternative)
                c.problems.recordFinding(
                    true, shown, editTiles[e], (last ? last->line : line) + c.lineShift,
                    last ? last->lines : s.delta, FindingCode::linesAfterRecords, text,
                    {values[0], values[1], values[2]}, {shown});
            else
                c.problems.recordFinding(
                    true, shown, editTiles[e], (last ? last->line : line) + c.lineShift,
                    last ? last->lines : s.delta, FindingCode::linesAfterRecords, text, {values[0]},
                    {shown});
            continue;
        }
        const Record *r = nullptr;
        for (const Record &m : meant)
            if (m.line == line)
                r = &m;
        const int32_t kind = r ? r->tile.T : 0, subtype = r ? r->tile.S : 0;
        const int32_t has = s.lines + s.delta;
        std::string text = kindText(kind, subtype);
        ProblemList::Lines related;
        if (s.delta > 0) {
            const int64_t from = shown + s.at;
            text += " takes " + std::to_string(s.lines) + " lines but has " + std::to_string(has) +
                    ": remove " + linesText(from, s.delta);
            if (s.at == s.lines && isTriggerKind(kind) && (has == 8 || has == 10))
                text += ", where a longer trigger has its " + fieldsText(s.lines, has);
            if (s.copyAt != 0)
                text += " (or " + linesText(shown + s.copyAt, s.delta) + ", a copy of " +
                        (s.delta == 1 ? "the line" : "the lines") + " before)";
            for (int64_t k = 0; k < s.delta; ++k)
                related.push_back(from + k);
        } else {
            const int32_t missing = -s.delta;
            text += " lacks " +
                    (missing == 1 ? std::string("a line") : std::to_string(missing) + " lines") +
                    ": its " + fieldsText(s.at, s.at + missing) + (missing == 1 ? " is" : " are") +
                    " missing before line " + std::to_string(shown + s.at);
            related.push_back(shown + s.at);
        }
        text += lossText + other;
        const FindingValue values[] = {numberValue("kind", kind),
                                       numberValue("subtype", subtype),
                                       numberValue("length", s.lines),
                                       numberValue("has", has),
                                       numberValue("next", shown + has),
                                       numberValue("lost", int64_t(change.lost)),
                                       numberValue("invented", int64_t(change.invented)),
                                       numberValue("otherTile", o.tile),
                                       numberValue("otherDelta", o.delta)};
        if (alternative)
            c.problems.recordFinding(error, shown, editTiles[e], shown, has,
                                     FindingCode::recordLength, text,
                                     {values[0], values[1], values[2], values[3], values[4],
                                      values[5], values[6], values[7], values[8]},
                                     related);
        else
            c.problems.recordFinding(
                error, shown, editTiles[e], shown, has, FindingCode::recordLength, text,
                {values[0], values[1], values[2], values[3], values[4], values[5], values[6]},
                related);
    }
}

// The texture count, INTEGERS too high: the last names are the first
// record's lines.
void Repairer::nameCount(int32_t integers, const ReadingChange &change)
{
    // Named already, from the level read again with that count, and read
    // whole that way (else what the map loses is said here); another count,
    // chosen for the records out of step alone, gives way.
    if (c.countAdvised && c.countNamed == int64_t(L.TEXTURES.size()) - integers && c.readWhole)
        return;
    if (c.countAdvised)
        c.problems.dropIf(
            [](int64_t, FindingCode code) { return code == FindingCode::countTooHigh; });
    const int64_t count = int64_t(L.TEXTURES.size());
    const auto j = size_t(integers);
    std::string names;
    for (size_t k = L.TEXTURES.size() - j; k < L.TEXTURES.size(); ++k)
        names += (names.empty() ? "" : ", ") + quoteBytes(L.TEXTURES[k].NAME);
    c.namesAreTileLinesFrom = count - integers;
    const std::string text =
        "the texture count " + std::to_string(count) + " may be too high: " +
        (j == 1 ? "the last texture name, " + names + ", is a plain integer"
                : "the last " + std::to_string(j) + " texture names, " + names +
                      ", are plain integers") +
        ", and with a count of " + std::to_string(count - integers) + " the tile records line up" +
        "; read with " + std::to_string(count) + ", " +
        counted(change.lost, "tile is", "tiles are") + " lost and " +
        std::to_string(change.invented) + " invented" +
        notableAmong(change.exits, change.doors, change.spawns, "among the lost");
    c.problems.error(countLine + c.lineShift, FindingCode::countTooHigh, text,
                     {numberValue("count", count), numberValue("integers", integers),
                      numberValue("better", count - integers),
                      numberValue("lost", int64_t(change.lost)),
                      numberValue("invented", int64_t(change.invented))},
                     {textureLine(L.TEXTURES.size() - j) + c.lineShift,
                      textureLine(L.TEXTURES.size() - 1) + c.lineShift});
}

void Repairer::run()
{
    size_t from = 0, searches = 0;
    if (c.countAdvised && c.countNamed >= 1 && c.countNamed < int64_t(L.TEXTURES.size())) {
        auto k = size_t(c.countNamed);
        int64_t records = 0;
        int32_t kind = 0, subtype = 0;
        while (k + 1 < L.TEXTURES.size() && parseIntLine(L.TEXTURES[k].NAME, kind) &&
               parseIntLine(L.TEXTURES[k + 1].NAME, subtype)) {
            k += size_t(recordLength(kind, subtype));
            ++records;
        }
        if (k == L.TEXTURES.size() && records > 0) {
            namesOffset = records;
            renumber.emplace_back(0, records);
        }
    }
    int64_t offset = namesOffset;  // the reading that lines up's tile number less the reader's
    while (findings < mostFindings && searches < mostSearches) {
        size_t at = from;
        while (at < L.TILES.size() && !sign(at))
            ++at;
        if (at >= L.TILES.size())
            break;
        const size_t back = at > from + lookBack ? at - lookBack : from;
        ++searches;
        Outcome o =
            window(L.tileLines[back], int64_t(back) + (back == 0 ? 0 : offset), L.tileLines[at]);
        if (o.nothing) {
            // A record out of step that no edit explains (a kind that is
            // none, written so on purpose) is passed over.
            from = at + 1;
            continue;
        }
        // Read on out of step to another record that looks so: searched
        // from a few records before it in the reading that lines up.
        while (o.synced == SIZE_MAX && o.again >= 0 && findings < mostFindings &&
               searches < mostSearches) {
            ++searches;
            o = window(o.backLine, o.backNumber, o.again);
            if (o.nothing)
                break;
        }
        if (o.nothing || o.synced == SIZE_MAX)
            break;
        offset = renumber.back().second;
        from = o.synced;
    }
    c.problems.renumberTiles(std::move(renumber));
    renumberStop();
}

// The reader's finding where it stops was made before any reading lined
// up: given the number of the record the modder wrote there.
void Repairer::renumberStop()
{
    const auto last = int64_t(L.TILES.size()) - 1;
    if (stopNumber < 0 || stopNumber == last)
        return;
    std::optional<Finding> stop;
    std::string message;
    c.problems.forEach([&](const Finding &f) {
        if (f.code == FindingCode::readStopped && f.tile == last && !stop) {
            stop = f;
            const std::string prefix = "tile " + std::to_string(last) + ": ";
            message = f.message.substr(0, prefix.size()) == prefix
                          ? "tile " + std::to_string(stopNumber) + ": " +
                                std::string(f.message.substr(prefix.size()))
                          : std::string();
        }
    });
    if (!stop || message.empty())
        return;
    // The values' texts outlive the finding dropped below; a deque keeps
    // each where it was made, so the views into it stay good.
    std::deque<std::string> texts;
    for (FindingValue &v : stop->values)
        if (v.isText)
            v.text = texts.emplace_back(v.text);
    stop->tile = stopNumber;
    stop->message = message;
    c.problems.dropIf([](int64_t, FindingCode code) { return code == FindingCode::readStopped; });
    c.problems.take(*stop);
}

}  // namespace

void checkRecordAlignment(LevelCheck &c)
{
    if (!c.listRead || c.level.TILES.empty())
        return;
    const Level &L = c.level;
    const size_t complete = L.TILES.size() - (c.readWhole ? 0 : 1);
    bool any = !c.readWhole;
    const WallCorners walls(L);
    for (size_t i = 0; i < complete && !any; ++i)
        any = readOutOfStep(L, walls, i);
    if (!any)
        return;
    const LevelBytes *bytes = c.levelBytes();
    if (bytes == nullptr)
        return;
    Repairer(c, walls, *bytes, bytes->find(26, 0)).run();
}

}  // namespace zarn2vokk
