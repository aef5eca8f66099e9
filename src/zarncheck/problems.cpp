#include "zarncheck/problems.h"

#include <algorithm>
#include <numeric>

#include "level/level.h"

void ProblemList::add(int64_t line, bool isError, std::string_view prefix,
                      std::string_view message)
{
    items.push_back({line, uint64_t(texts.size()) | (isError ? errorBit : 0)});
    texts += prefix;
    // A byte of the level (a name, the image library's reason naming a
    // file) may be a control byte: shown as \xNN, it cannot break the line.
    static const char hex[] = "0123456789abcdef";
    auto isControl = [](char ch) {
        const auto c = static_cast<unsigned char>(ch);
        return c < 0x20 || c == 0x7F;
    };
    if (std::none_of(message.begin(), message.end(), isControl)) {
        texts += message;
    } else {
        for (const char ch : message) {
            if (isControl(ch)) {
                const auto c = static_cast<unsigned char>(ch);
                texts += "\\x";
                texts += hex[c >> 4];
                texts += hex[c & 15];
            } else {
                texts += ch;
            }
        }
    }
    errorCount += isError ? 1 : 0;
}

void ProblemList::error(int64_t line, std::string_view message) { add(line, true, {}, message); }

void ProblemList::warning(int64_t line, std::string_view message)
{
    add(line, false, {}, message);
}

void ProblemList::tileWarning(size_t tile, std::string_view message)
{
    add(tile < TILELINE.size() ? TILELINE[tile] : 0, false, "tile " + std::to_string(tile) + ": ",
        message);
}

void ProblemList::print(const std::string &level, std::FILE *out)
{
    // Each text's end, kept before the items are reordered.
    std::vector<uint64_t> ends(items.size());
    for (size_t i = 0; i < items.size(); ++i)
        ends[i] = i + 1 < items.size() ? items[i + 1].at & ~errorBit : texts.size();
    std::vector<uint32_t> order(items.size());
    std::iota(order.begin(), order.end(), 0u);
    auto key = [this](uint32_t i) { return items[i].line == 0 ? INT64_MAX : items[i].line; };
    std::stable_sort(order.begin(), order.end(),
                     [&key](uint32_t a, uint32_t b) { return key(a) < key(b); });
    const std::string atLine = level + ":";
    const std::string whole = level + ": ";
    char number[24];
    for (const uint32_t i : order) {
        const Item &p = items[i];
        const uint64_t at = p.at & ~errorBit;
        if (p.line > 0) {
            std::fwrite(atLine.data(), 1, atLine.size(), out);
            const int n = std::snprintf(number, sizeof number, "%lld: ", static_cast<long long>(p.line));
            std::fwrite(number, 1, size_t(n), out);
        } else {
            std::fwrite(whole.data(), 1, whole.size(), out);
        }
        std::fputs((p.at & errorBit) != 0 ? "error: " : "warning: ", out);
        std::fwrite(texts.data() + at, 1, size_t(ends[i] - at), out);
        std::fputc('\n', out);
    }
}

std::string counted(size_t n, const char *singular, const char *plural)
{
    return std::to_string(n) + " " + (n == 1 ? singular : plural);
}
