#include "zarncheck/problems.h"

#include <algorithm>
#include <numeric>

#include "common/quote.h"

std::string &ProblemList::room(size_t bytes)
{
    if (texts.empty() || texts.back().size() + bytes > texts.back().capacity()) {
        texts.emplace_back();
        texts.back().reserve(std::max(chunkSize, bytes));
    }
    return texts.back();
}

void ProblemList::add(int64_t line, bool isError, std::string_view prefix,
                      std::string_view message)
{
    const size_t controls = shownControlBytes(message);
    std::string &text = room(prefix.size() + message.size() + 3 * controls);
    items.push_back({line, uint32_t(texts.size() - 1) | (isError ? errorBit : 0),
                     uint32_t(text.size())});
    text += prefix;
    // A byte of the level (a name, the image library's reason naming a
    // file) may be a control byte: shown as \xNN, it cannot break the line.
    if (controls == 0)
        text += message;
    else
        appendShown(text, message);
    errorCount += isError ? 1 : 0;
}

void ProblemList::error(int64_t line, std::string_view message) { add(line, true, {}, message); }

void ProblemList::warning(int64_t line, std::string_view message)
{
    add(line, false, {}, message);
}

void ProblemList::tileWarning(const Level &L, size_t tile, std::string_view message)
{
    add(L.tileLine(tile), false, "tile " + std::to_string(tile) + ": ", message);
}

void ProblemList::tileError(const Level &L, size_t tile, std::string_view message)
{
    add(L.tileLine(tile), true, "tile " + std::to_string(tile) + ": ", message);
}

void ProblemList::print(const std::string &level, std::FILE *out)
{
    // Each text's end, kept before the items are reordered.
    std::vector<uint32_t> ends(items.size());
    for (size_t i = 0; i < items.size(); ++i) {
        const uint32_t chunk = items[i].chunk & ~errorBit;
        ends[i] = i + 1 < items.size() && (items[i + 1].chunk & ~errorBit) == chunk
                      ? items[i + 1].at
                      : uint32_t(texts[chunk].size());
    }
    std::vector<uint32_t> order(items.size());
    std::iota(order.begin(), order.end(), 0u);
    auto key = [this](uint32_t i) { return items[i].line == 0 ? INT64_MAX : items[i].line; };
    std::stable_sort(order.begin(), order.end(),
                     [&key](uint32_t a, uint32_t b) { return key(a) < key(b); });
    const std::string atLine = shownBytes(level) + ":";
    const std::string whole = shownBytes(level) + ": ";
    char number[24];
    for (const uint32_t i : order) {
        const Item &p = items[i];
        const std::string &text = texts[p.chunk & ~errorBit];
        if (p.line > 0) {
            std::fwrite(atLine.data(), 1, atLine.size(), out);
            const int n = std::snprintf(number, sizeof number, "%lld: ", static_cast<long long>(p.line));
            std::fwrite(number, 1, size_t(n), out);
        } else {
            std::fwrite(whole.data(), 1, whole.size(), out);
        }
        std::fputs((p.chunk & errorBit) != 0 ? "error: " : "warning: ", out);
        std::fwrite(text.data() + p.at, 1, size_t(ends[i] - p.at), out);
        std::fputc('\n', out);
    }
}

std::string counted(size_t n, const char *singular, const char *plural)
{
    return std::to_string(n) + " " + (n == 1 ? singular : plural);
}
