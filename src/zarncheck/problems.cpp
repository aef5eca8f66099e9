/*
 * Keeps findings as packed bytes and unpacks them when they are listed. The calls that report a
 * finding end in add, which appends its fields to the last chunk of text and keeps a small item
 * with the line, the chunk and the offset. forEach sorts the items by line and reads the fields
 * back in the order add wrote them, while dropIf reads just the first, the code. The bytes carry
 * no field marks, so a change to the layout must be made in add and forEach together, and in the
 * size add reserves.
 */
#include "zarncheck/problems.h"

#include <algorithm>
#include <numeric>

#include "common/quote.h"
#include "zarncheck/records.h"

namespace zarn2vokk {

namespace {

// Indexed by the value of FindingCode, so the order must be that of the enum. The assertion below
// compares only the counts: two names swapped would still compile.
constexpr std::string_view codeNames[] = {
    "read-stopped",
    "texture-list-cut",
    "count-too-high",
    "count-too-low",
    "header-line-missing",
    "header-line-extra",
    "end-mark-records",
    "end-mark-bytes",
    "no-final-break",
    "record-length",
    "large-image",
    "texture-empty-name",
    "texture-not-loaded",
    "texture-too-large",
    "texture-out-of-memory",
    "texture-not-image",
    "texture-trailing-blank",
    "texture-elsewhere",
    "texture-case",
    "text-too-long",
    "texture-name-too-long",
    "no-such-texture",
    "unknown-kind",
    "level-size-not-positive",
    "level-size-too-large",
    "builtin-texture",
    "unknown-trigger",
    "damage-press",
    "outside-level",
    "trigger-size-in-pixels",
    "past-level-edge",
    "teleport-outside",
    "no-spawn",
    "duplicate-wall",
    "door-opens-nothing",
    "damage-zone-empty",
    "target-empty",
    "unmeant-door",
    "map-too-large",
    "map-write-fails",
    "lines-after-records",
};
constexpr size_t codeCount = sizeof codeNames / sizeof codeNames[0];
static_assert(codeCount == size_t(FindingCode::linesAfterRecords) + 1, "names");

// A finding's bytes in its chunk: the code, the tile (plus one, 0 for none),
// how far before the finding's line its record starts and how many lines it
// has, the message, the values and the related lines. Numbers are varints
// (signed ones zigzag), texts follow their length: most findings take a few
// bytes beside their text.
void putUnsigned(std::string &out, uint64_t v)
{
    // Seven bits a byte, the lowest first, the top bit set while more follow: 300 becomes 0xAC
    // 0x02.
    while (v >= 0x80) {
        out += char(uint8_t(v) | 0x80);
        v >>= 7;
    }
    out += char(uint8_t(v));
}

void putSigned(std::string &out, int64_t v)
{
    const uint64_t u = uint64_t(v);
    // Puts the sign in the lowest bit, so that small negative numbers stay short too: 0, -1, 1, -2
    // become 0, 1, 2, 3.
    putUnsigned(out, (u << 1) ^ (v < 0 ? ~uint64_t(0) : 0));
}

// Moves P past the number, so that calls in a row read fields in a row. Nothing marks the end of
// the bytes: P must stand at the start of a number putUnsigned wrote.
uint64_t takeUnsigned(const char *&p)
{
    uint64_t v = 0;
    for (int shift = 0;; shift += 7) {
        const auto b = static_cast<uint8_t>(*p++);
        v |= uint64_t(b & 0x7F) << shift;
        if ((b & 0x80) == 0)
            return v;
    }
}

int64_t takeSigned(const char *&p)
{
    const uint64_t u = takeUnsigned(p);
    // The bracket is all ones for an odd U and 0 for an even one: 3 gives 1 with its bits flipped,
    // which is -2.
    return int64_t((u >> 1) ^ (~(u & 1) + 1));
}

// The result points into the packed bytes; it is no copy.
std::string_view takeText(const char *&p)
{
    const size_t n = size_t(takeUnsigned(p));
    const std::string_view s(p, n);
    p += n;
    return s;
}

void putText(std::string &out, std::string_view s)
{
    putUnsigned(out, s.size());
    out += s;
}

// The most bytes a varint takes.
constexpr size_t varint = 10;

}  // namespace

std::string_view findingCodeName(FindingCode code)
{
    const size_t i = size_t(code);
    return i < codeCount ? codeNames[i] : std::string_view("unknown");
}

std::vector<FindingCode> allFindingCodes()
{
    std::vector<FindingCode> all;
    for (size_t i = 0; i < codeCount; ++i)
        all.push_back(FindingCode(i));
    return all;
}

std::string &ProblemList::room(size_t bytes)
{
    // Measured against the capacity, so that a chunk is never reallocated while it fills. A
    // finding larger than chunkSize gets a chunk of its own size.
    if (texts.empty() || texts.back().size() + bytes > texts.back().capacity()) {
        texts.emplace_back();
        texts.back().reserve(std::max(chunkSize, bytes));
    }
    return texts.back();
}

void ProblemList::add(int64_t line, bool isError, FindingCode code, const Level *L, size_t tile,
                      std::string_view message, const FindingValue *values, size_t valueCount,
                      const Lines &related, bool named, const Given *given)
{
    // Counted first because the text's length is written before the text. Each control byte
    // becomes four characters, three more than it had; a count that differs from what appendShown
    // writes would shift all the fields behind it.
    const size_t controls = shownControlBytes(message);
    const bool ofTile = L != nullptr || given != nullptr;
    // Only a tile of L whose message does not name it yet is renumbered; a given record's number
    // is taken as it is.
    const int64_t shown = given != nullptr         ? given->tile
                          : L != nullptr && !named ? shownTile(tile)
                                                   : int64_t(tile);
    const std::string prefix =
        ofTile && !named ? "tile " + std::to_string(shown) + ": " : std::string();
    // An upper bound, not the exact size: five numbers (code, tile, distance, line count, text
    // length), then the two list counts and the related lines at their longest.
    size_t bytes =
        5 * varint + prefix.size() + message.size() + 3 * controls + varint * (related.size() + 2);
    // The 2 covers the length of the name, one byte for names under 128 bytes, and the letter for
    // the value's type.
    for (size_t i = 0; i < valueCount; ++i)
        bytes += 2 + values[i].name.size() + varint + values[i].text.size();
    std::string &out = room(bytes);
    // The error flag shares a field with the chunk's number, so readers must mask it off. The
    // offset is noted before anything of this finding is appended.
    items.push_back(
        {line, uint32_t(texts.size() - 1) | (isError ? errorBit : 0), uint32_t(out.size())});
    putUnsigned(out, uint64_t(code));
    int64_t first = 0, count = 0;
    if (given != nullptr) {
        first = given->first;
        count = given->lines;
    } else if (L != nullptr && tile < L->TILES.size()) {
        first = L->tileLine(tile);
        count = recordLength(L->TILES[tile].T, L->TILES[tile].S);
    }
    putUnsigned(out, ofTile ? uint64_t(shown) + 1 : 0);
    putSigned(out, line - first);
    putUnsigned(out, uint64_t(count));
    // A byte of the level (a name, the image library's reason naming a
    // file) may be a control byte: shown as \xNN, it cannot break the line.
    putUnsigned(out, prefix.size() + message.size() + 3 * controls);
    out += prefix;
    if (controls == 0)
        out += message;
    else
        appendShown(out, message);
    putUnsigned(out, valueCount);
    for (size_t i = 0; i < valueCount; ++i) {
        const FindingValue &v = values[i];
        putText(out, v.name);
        out += v.isText ? 't' : 'n';
        if (v.isText)
            putText(out, v.text);
        else
            putSigned(out, v.number);
    }
    putUnsigned(out, related.size());
    for (const int64_t r : related)
        putSigned(out, r);
    errorCount += isError ? 1 : 0;
}

int64_t ProblemList::shownTile(size_t tile) const
{
    // Finds the last entry that starts at or before the tile and adds its shift; the entries must
    // be sorted by tile. With (10, +2) and (50, -1), tile 9 stays 9, 10 shows as 12 and 50 as 49.
    auto at =
        std::upper_bound(renumber.begin(), renumber.end(), tile,
                         [](size_t t, const std::pair<size_t, int64_t> &r) { return t < r.first; });
    return at == renumber.begin() ? int64_t(tile) : int64_t(tile) + std::prev(at)->second;
}

void ProblemList::recordFinding(bool isError, int64_t line, int64_t tile, int64_t first,
                                int32_t lines, FindingCode code, std::string_view message,
                                Values values, const Lines &related)
{
    // Stands in for the level in add, which then writes the tile prefix with this number and needs
    // no tile list.
    const Given record{tile, first, lines};
    add(line, isError, code, nullptr, 0, message, values, related, false, &record);
}

// The line count includes both ends: a record from 117 to 124 has 8. A negative tile means none,
// and the record is then left out.
void ProblemList::take(const Finding &f)
{
    // Its text names its tile already.
    const Given record{f.tile, f.recordFirstLine,
                       int32_t(f.recordLastLine - f.recordFirstLine + 1)};
    add(f.line, f.isError, f.code, nullptr, 0, f.message, f.values.data(), f.values.size(),
        f.related, true, f.tile >= 0 ? &record : nullptr);
}

void ProblemList::dropIf(const std::function<bool(int64_t line, FindingCode code)> &drop)
{
    // Only the items go; the packed bytes of the dropped findings stay in their chunks. The errors
    // are counted afresh from what is kept.
    std::vector<Item> kept;
    kept.reserve(items.size());
    errorCount = 0;
    for (const Item &p : items) {
        const char *at = texts[p.chunk & ~errorBit].data() + p.at;
        if (drop(p.line, FindingCode(takeUnsigned(at))))
            continue;
        kept.push_back(p);
        errorCount += (p.chunk & errorBit) != 0 ? 1 : 0;
    }
    items = std::move(kept);
}

// Without a level or a record add ignores the tile, so the 0 passed here does not mean tile 0.
void ProblemList::error(int64_t line, FindingCode code, std::string_view message, Values values,
                        const Lines &related)
{
    add(line, true, code, nullptr, 0, message, values, related);
}

void ProblemList::warning(int64_t line, FindingCode code, std::string_view message, Values values,
                          const Lines &related)
{
    add(line, false, code, nullptr, 0, message, values, related);
}

void ProblemList::tileWarning(const Level &L, size_t tile, FindingCode code,
                              std::string_view message, Values values, const Lines &related)
{
    add(L.tileLine(tile), false, code, &L, tile, message, values, related);
}

void ProblemList::tileError(const Level &L, size_t tile, FindingCode code, std::string_view message,
                            Values values, const Lines &related)
{
    add(L.tileLine(tile), true, code, &L, tile, message, values, related);
}

// For a message that names its tile itself: add puts no prefix before it and stores the tile
// without renumbering. The line is the caller's, not the record's first.
void ProblemList::errorInTile(const Level &L, size_t tile, int64_t line, FindingCode code,
                              std::string_view message, Values values)
{
    add(line, true, code, &L, tile, message, values, {}, true);
}

void ProblemList::forEach(const std::function<void(const Finding &)> &each) const
{
    std::vector<uint32_t> order(items.size());
    std::iota(order.begin(), order.end(), 0u);
    auto key = [this](uint32_t i) { return items[i].line == 0 ? INT64_MAX : items[i].line; };
    // Stable, so that findings on the same line come in the order they were added.
    std::stable_sort(order.begin(), order.end(),
                     [&key](uint32_t a, uint32_t b) { return key(a) < key(b); });
    // One object serves all the calls, its strings and lists being refilled: EACH must copy what
    // it wants to keep.
    Finding f;
    for (const uint32_t i : order) {
        const Item &p = items[i];
        const char *at = texts[p.chunk & ~errorBit].data() + p.at;
        f.line = p.line;
        f.isError = (p.chunk & errorBit) != 0;
        f.code = FindingCode(takeUnsigned(at));
        f.tile = int64_t(takeUnsigned(at)) - 1;
        f.recordFirstLine = p.line - takeSigned(at);
        const int64_t count = int64_t(takeUnsigned(at));
        if (f.tile < 0)
            f.recordFirstLine = 0;
        f.recordLastLine = f.tile < 0 ? 0 : f.recordFirstLine + count - 1;
        f.message = takeText(at);
        f.values.resize(size_t(takeUnsigned(at)));
        for (FindingValue &v : f.values) {
            v.name = takeText(at);
            v.isText = *at++ == 't';
            // Only the member isText selects is set for this finding, so a reader has to look at
            // isText first.
            if (v.isText)
                v.text = takeText(at);
            else
                v.number = takeSigned(at);
        }
        f.related.resize(size_t(takeUnsigned(at)));
        for (int64_t &r : f.related)
            r = takeSigned(at);
        each(f);
    }
}

std::string counted(size_t n, const char *singular, const char *plural)
{
    // Zero takes the plural, as in "0 errors".
    return std::to_string(n) + " " + (n == 1 ? singular : plural);
}

}  // namespace zarn2vokk
