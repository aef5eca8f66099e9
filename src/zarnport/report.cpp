#include "zarnport/report.h"

#include <cstdio>
#include <cstdlib>
#include <new>

#include "common/quote.h"
#include "zarncheck/checklevel.h"
#include "zarncheck/report.h"

namespace zarn2vokk {

namespace {

void appendString(std::string &out, const std::string &s)
{
    out += '"';
    appendJsonText(out, s);
    out += '"';
}

std::string errorsCounted(size_t n) { return counted(n, "error", "errors"); }

}  // namespace

std::string checkJson(const std::string &level, const CheckOutcome &out)
{
    char *text = nullptr;
    size_t size = 0;
    std::FILE *f = ::open_memstream(&text, &size);
    if (f == nullptr)
        throw std::bad_alloc();
    printJson(level, out, f);
    std::fclose(f);
    std::string s(text, size);
    std::free(text);
    return s;
}

std::string levelText(const ModLevel &level, const LevelResult &r, const PortOptions &options)
{
    std::string s;
    const std::string name = shownBytes(level.shown);
    // Said when zarnport chose it; a --root the user gave goes without saying.
    if (!options.quiet && options.root.empty() && r.root != options.modDir && !r.root.empty())
        s += name + ": textures taken from " + shownBytes(r.root) + "\n";
    for (const std::string &f : r.findings)
        s += f + "\n";
    if (options.quiet)
        return s;
    if (!r.summary.empty())
        s += r.summary + "\n";
    if (r.checkStatus != 2 && r.hasErrors() && !options.force)
        s += name + ": not converted, it has " + errorsCounted(r.errors) +
             " (--force converts it anyway)\n";
    else if (r.forced && r.converted)
        s += name + ": converted despite its " + errorsCounted(r.errors) + " (--force)\n";
    return s;
}

const char portJsonStart[] = "{\"levels\": [";  // not a message
const char portJsonBetween[] = ",\n";

std::string levelJson(const ModLevel &level, const LevelResult &r)
{
    // The check's object, its closing brace taken off to add the conversion.
    std::string s = r.checkJson;
    if (!s.empty() && s.back() == '}')
        s.pop_back();
    s += ",\n \"conversion\": {\"root\": ";  // not a message
    if (r.root.empty())
        s += "null";
    else
        appendString(s, r.root);
    s += ", \"converted\": ";  // not a message
    s += r.converted ? "true" : "false";
    s += ", \"forced\": ";  // not a message
    s += r.forced ? "true" : "false";
    s += ", \"map\": ";  // not a message
    if (r.converted)
        appendString(s, level.map);
    else
        s += "null";
    s += ", \"picture\": ";  // not a message
    if (r.picture.empty())
        s += "null";
    else
        appendString(s, r.picture);
    s += ", \"failures\": [";  // not a message
    for (size_t i = 0; i < r.conversionFailures.size(); ++i) {
        s += i == 0 ? "" : ", ";
        appendString(s, r.conversionFailures[i]);
    }
    s += "]}}";
    return s;
}

std::string portJsonEnd(const RunSummary &m)
{
    return "],\n \"run\": {\"levels\": " + std::to_string(m.levels) +  // not a message
           ", \"converted\": " + std::to_string(m.converted) +         // not a message
           ", \"notConverted\": " + std::to_string(m.notConverted) +   // not a message
           ", \"errors\": " + std::to_string(m.errors) +               // not a message
           ", \"warnings\": " + std::to_string(m.warnings) +           // not a message
           ", \"status\": " + std::to_string(m.status) + "}}\n";       // not a message
}

std::string summaryText(const RunSummary &m, const PortOptions &options)
{
    if (options.quiet)
        return {};
    // One fixed form, plural nouns even for 1, as zarncheck's summary lines.
    return shownBytes(options.modDir) + ": " + std::to_string(m.levels) + " levels, " +
           std::to_string(m.converted) + " converted into " + shownBytes(options.outDir) + ", " +
           std::to_string(m.notConverted) + " not converted; " + std::to_string(m.errors) +
           " errors, " + std::to_string(m.warnings) + " warnings\n";
}

LevelResult failedResult(const ModLevel &level, const std::string &how)
{
    LevelResult r;
    CheckOutcome failed;
    failed.failures.push_back(shownBytes(level.shown) + ": the level's run failed (" + how + ")");
    r.failures = failed.failures;
    r.checkJson = checkJson(level.shown, failed);
    return r;
}

std::string progressLine(size_t done, size_t all, const ModLevel &current)
{
    std::string s =
        "\r\x1b[K[" + std::to_string(done) + "/" + std::to_string(all) + "] ";  // not a message
    s += shownBytes(current.shown);
    return s;
}

}  // namespace zarn2vokk
