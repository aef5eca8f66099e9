#include "zarncheck/problems.h"

#include <algorithm>
#include <cstring>
#include <numeric>

#include "common/quote.h"
#include "zarncheck/records.h"

namespace {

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
};
constexpr size_t codeCount = sizeof codeNames / sizeof codeNames[0];
static_assert(codeCount == size_t(FindingCode::mapWriteFails) + 1, "names");

// A finding's bytes in its chunk: the code, the tile and its record's lines,
// the message, the values and the related lines, each number as it is in
// memory, each text after its length.
template <class T>
void put(std::string &out, T v)
{
    char b[sizeof(T)];
    std::memcpy(b, &v, sizeof(T));
    out.append(b, sizeof(T));
}

template <class T>
T take(const char *&p)
{
    T v;
    std::memcpy(&v, p, sizeof(T));
    p += sizeof(T);
    return v;
}

std::string_view takeText(const char *&p)
{
    const uint32_t n = take<uint32_t>(p);
    const std::string_view s(p, n);
    p += n;
    return s;
}

void putText(std::string &out, std::string_view s)
{
    put(out, uint32_t(s.size()));
    out += s;
}

} // namespace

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
    if (texts.empty() || texts.back().size() + bytes > texts.back().capacity()) {
        texts.emplace_back();
        texts.back().reserve(std::max(chunkSize, bytes));
    }
    return texts.back();
}

void ProblemList::add(int64_t line, bool isError, FindingCode code, const Level *L, size_t tile,
                      std::string_view message, Values values, const Lines &related, bool named)
{
    const size_t controls = size_t(std::count_if(message.begin(), message.end(), isControlByte));
    const std::string prefix = L != nullptr && !named ? "tile " + std::to_string(tile) + ": " : std::string();
    size_t bytes = 2 + 3 * 8 + 4 + prefix.size() + message.size() + 3 * controls + 2 +
                   8 * related.size();
    for (const FindingValue &v : values)
        bytes += 1 + v.name.size() + 1 + 8 + v.text.size();
    std::string &out = room(bytes);
    items.push_back({line, uint32_t(texts.size() - 1) | (isError ? errorBit : 0),
                     uint32_t(out.size())});
    put(out, uint16_t(code));
    int64_t first = 0, last = 0;
    if (L != nullptr && tile < L->TILES.size()) {
        first = L->tileLine(tile);
        last = first + recordLength(L->TILES[tile].T, L->TILES[tile].S) - 1;
    }
    put(out, L != nullptr ? int64_t(tile) : int64_t(-1));
    put(out, first);
    put(out, last);
    // A byte of the level (a name, the image library's reason naming a
    // file) may be a control byte: shown as \xNN, it cannot break the line.
    put(out, uint32_t(prefix.size() + message.size() + 3 * controls));
    out += prefix;
    if (controls == 0)
        out += message;
    else
        appendShown(out, message);
    put(out, uint8_t(values.size()));
    for (const FindingValue &v : values) {
        put(out, uint8_t(v.name.size()));
        out += v.name;
        put(out, uint8_t(v.isText ? 1 : 0));
        if (v.isText)
            putText(out, v.text);
        else
            put(out, v.number);
    }
    put(out, uint8_t(related.size()));
    for (const int64_t r : related)
        put(out, r);
    errorCount += isError ? 1 : 0;
}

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

void ProblemList::tileWarning(const Level &L, size_t tile, FindingCode code, std::string_view message,
                              Values values, const Lines &related)
{
    add(L.tileLine(tile), false, code, &L, tile, message, values, related);
}

void ProblemList::tileError(const Level &L, size_t tile, FindingCode code, std::string_view message,
                            Values values, const Lines &related)
{
    add(L.tileLine(tile), true, code, &L, tile, message, values, related);
}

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
    std::stable_sort(order.begin(), order.end(),
                     [&key](uint32_t a, uint32_t b) { return key(a) < key(b); });
    Finding f;
    for (const uint32_t i : order) {
        const Item &p = items[i];
        const char *at = texts[p.chunk & ~errorBit].data() + p.at;
        f.line = p.line;
        f.isError = (p.chunk & errorBit) != 0;
        f.code = FindingCode(take<uint16_t>(at));
        f.tile = take<int64_t>(at);
        f.recordFirstLine = take<int64_t>(at);
        f.recordLastLine = take<int64_t>(at);
        f.message = takeText(at);
        f.values.resize(take<uint8_t>(at));
        for (FindingValue &v : f.values) {
            const uint8_t n = take<uint8_t>(at);
            v.name = std::string_view(at, n);
            at += n;
            v.isText = take<uint8_t>(at) != 0;
            if (v.isText)
                v.text = takeText(at);
            else
                v.number = take<int64_t>(at);
        }
        f.related.resize(take<uint8_t>(at));
        for (int64_t &r : f.related)
            r = take<int64_t>(at);
        each(f);
    }
}

std::string counted(size_t n, const char *singular, const char *plural)
{
    return std::to_string(n) + " " + (n == 1 ? singular : plural);
}
