#include "zarncheck/problems.h"

#include <algorithm>

#include "level/level.h"

void ProblemList::error(int64_t line, std::string message)
{
    items.push_back({line, Problem::Severity::error, std::move(message)});
    ++errorCount;
}

void ProblemList::warning(int64_t line, std::string message)
{
    items.push_back({line, Problem::Severity::warning, std::move(message)});
}

void ProblemList::tileWarning(size_t tile, const std::string &message)
{
    warning(tile < TILELINE.size() ? TILELINE[tile] : 0,
            "tile " + std::to_string(tile) + ": " + message);
}

std::string ProblemList::format(const std::string &level) const
{
    std::vector<const Problem *> order;
    order.reserve(items.size());
    for (const Problem &p : items)
        order.push_back(&p);
    auto key = [](const Problem *p) { return p->line == 0 ? INT64_MAX : p->line; };
    std::stable_sort(order.begin(), order.end(),
                     [&key](const Problem *a, const Problem *b) { return key(a) < key(b); });
    std::string out;
    for (const Problem *p : order) {
        out += level;
        if (p->line > 0)
            out += ":" + std::to_string(p->line);
        out += p->severity == Problem::Severity::error ? ": error: " : ": warning: ";
        out += p->message;
        out += '\n';
    }
    return out;
}

std::string counted(size_t n, const char *singular, const char *plural)
{
    return std::to_string(n) + " " + (n == 1 ? singular : plural);
}
