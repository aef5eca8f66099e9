/*
 * Describes zarnport's options to the shared command-line code and turns the parsed line into
 * PortOptions. The table ties each option's spelling to an id, and portOptions switches on that
 * id, checking values as it goes and the operands last. Options are applied in the order given, so
 * when one with a value is repeated, the last value stays.
 */
#include "zarnport/options.h"

#include <charconv>

namespace zarn2vokk {

namespace {

const char usage[] =
    "Usage: zarnport [OPTION]... MODDIR OUTDIR\n"
    "Checks every ZARN level under MODDIR (*.qmt in any letter case) and converts\n"
    "each one without errors into OUTDIR, at its path under MODDIR without .qmt.\n"
    "Prints each finding as LEVEL:LINE: error|warning: message, then a summary.\n"
    "\n"
    "      --root DIR  texture names are relative to DIR for every level\n"
    "                  (default: of the level's folder and those above it up to\n"
    "                  MODDIR, the one from which most of its textures exist)\n"
    "      --force     convert the levels with errors as well\n"
    "  -j, --jobs N    run N levels at once (default: one per processor)\n"
    "      --format FORMAT  text (the default) or json: one JSON document with\n"
    "                  the findings, summary and map of every level\n"
    "      --pictures png|svg  draw each map beside it, MAP.png or MAP.svg, as\n"
    "                  vokkrender draws it\n"
    "      --report    write OUTDIR/report.html, the browser page with the mod's\n"
    "                  levels and textures in it, opened with them loaded\n"
    "  -q, --quiet     print the findings only\n"
    "  -h, --help      print this help and exit\n"
    "  -v, --version   print the version and exit\n"
    "\n"
    "Exit status: 0 when every level was converted without a finding, 1 when\n"
    "every level was converted but some have findings, 2 when a level was not\n"
    "converted or the command line is wrong.\n";

// A new option needs an id here, a row in optionSpecs, a case in portOptions and its lines in the
// usage text.
enum OptionId {
    rootOption,
    forceOption,
    jobsOption,
    formatOption,
    picturesOption,
    reportOption,
    quietOption
};

// The last field says what value the option takes; it is null for the plain switches, whose value
// portOptions does not use.
constexpr OptionSpec optionSpecs[] = {
    {rootOption, 0, "root", "a folder"},
    {forceOption, 0, "force", nullptr},
    {jobsOption, 'j', "jobs", "a number of levels from 1"},
    {formatOption, 0, "format", "text or json"},
    {picturesOption, 0, "pictures", "png or svg"},
    {reportOption, 0, "report", nullptr},
    {quietOption, 'q', "quiet", nullptr},
};

// The whole value must be a decimal number that fits an unsigned: "4x" stops short of the end,
// "-1" does not parse, and a number too large sets ec. Zero is refused because PortOptions uses it
// for one job per processor.
unsigned jobCount(const GivenOption &option)
{
    const std::string &value = option.value;
    unsigned n = 0;
    const char *end = value.data() + value.size();
    const auto [at, ec] = std::from_chars(value.data(), end, n);
    if (value.empty() || ec != std::errc() || at != end || n == 0)
        failValue(option);
    return n;
}

}  // namespace

// Has external linkage although const, because options.h declares it extern first.
const Program zarnportProgram{"zarnport", usage, optionSpecs};

PortOptions portOptions(const CommandLine &line)
{
    PortOptions o;
    for (const GivenOption &option : line.options) {
        const std::string &value = option.value;
        switch (OptionId(option.id)) {
        case rootOption:
            // An empty root is what PortOptions holds when the option is not given, so an empty
            // value is refused rather than mistaken for that.
            if (value.empty())
                failValue(option);
            o.root = value;
            break;
        case forceOption: o.force = true; break;
        case jobsOption: o.jobs = jobCount(option); break;
        case formatOption:
            if (value != "text" && value != "json")
                failValue(option);
            o.format = value == "json" ? PortOptions::Format::json : PortOptions::Format::text;
            break;
        case picturesOption:
            if (value != "png" && value != "svg")
                failValue(option);
            o.pictures = value == "png" ? PortOptions::Pictures::png : PortOptions::Pictures::svg;
            break;
        case reportOption: o.report = true; break;
        case quietOption: o.quiet = true; break;
        }
    }
    // Must come before the operands are indexed below.
    needOperands(line, 2, 2, "MODDIR and OUTDIR");
    o.modDir = line.operands[0];
    o.outDir = line.operands[1];
    return o;
}

}  // namespace zarn2vokk
