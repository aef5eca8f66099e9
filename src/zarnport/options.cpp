#include "zarnport/options.h"

#include <charconv>

const char zarnportUsage[] =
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

namespace {

// The value of option NAME: the rest of ARG after "NAME=", or the next argument.
bool optionValue(const std::vector<std::string> &args, size_t &i, const std::string &name,
                 std::string &value)
{
    const std::string &arg = args[i];
    if (arg == name) {
        if (i + 1 == args.size())
            return false;
        value = args[++i];
        return true;
    }
    value = arg.substr(name.size() + 1);
    return true;
}

bool hasValue(const std::string &arg, const std::string &name)
{
    return arg == name || arg.rfind(name + "=", 0) == 0;
}

} // namespace

PortCommandLine parsePortCommandLine(const std::vector<std::string> &args)
{
    PortCommandLine parsed;
    PortOptions &o = parsed.options;
    auto usageError = [&parsed](std::string what) {
        parsed.action = PortCommandLine::Action::usageError;
        parsed.error = std::move(what);
        return parsed;
    };
    std::vector<std::string> operands;
    bool optionsEnded = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string &arg = args[i];
        std::string value;
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            operands.push_back(arg);
        } else if (arg == "--") {
            optionsEnded = true;
        } else if (arg == "-h" || arg == "--help") {
            parsed.action = PortCommandLine::Action::help;
            return parsed;
        } else if (arg == "-v" || arg == "--version") {
            parsed.action = PortCommandLine::Action::version;
            return parsed;
        } else if (arg == "-q" || arg == "--quiet") {
            o.quiet = true;
        } else if (arg == "--report") {
            o.report = true;
        } else if (arg == "--force") {
            o.force = true;
        } else if (hasValue(arg, "--root")) {
            if (!optionValue(args, i, "--root", value))
                return usageError("option --root needs a folder");
            if (value.empty())
                return usageError("option --root needs a folder, not an empty name");
            o.root = value;
        } else if (hasValue(arg, "--format")) {
            if (!optionValue(args, i, "--format", value))
                return usageError("option --format needs text or json");
            if (value == "text")
                o.format = PortOptions::Format::text;
            else if (value == "json")
                o.format = PortOptions::Format::json;
            else
                return usageError("option --format needs text or json, not " + value);
        } else if (hasValue(arg, "--pictures")) {
            if (!optionValue(args, i, "--pictures", value))
                return usageError("option --pictures needs png or svg");
            if (value == "png")
                o.pictures = PortOptions::Pictures::png;
            else if (value == "svg")
                o.pictures = PortOptions::Pictures::svg;
            else
                return usageError("option --pictures needs png or svg, not " + value);
        } else if (hasValue(arg, "--jobs") || arg.rfind("-j", 0) == 0) {
            bool given = true;
            if (arg.rfind("-j", 0) == 0 && arg.size() > 2)
                value = arg.substr(2);
            else if (arg == "-j" || arg == "--jobs")
                given = i + 1 < args.size() && !(value = args[++i]).empty();
            else
                value = arg.substr(7);
            unsigned n = 0;
            const char *end = value.data() + value.size();
            const auto [at, ec] = std::from_chars(value.data(), end, n);
            if (!given || ec != std::errc() || at != end || n == 0)
                return usageError("option --jobs needs a number of levels from 1");
            o.jobs = n;
        } else {
            return usageError("unknown option " + arg);
        }
    }
    if (operands.size() != 2)
        return usageError(operands.size() < 2 ? "MODDIR and OUTDIR needed"
                                              : "one MODDIR and one OUTDIR only");
    for (const std::string &operand : operands)
        if (operand.empty())
            return usageError("empty folder name");
    o.modDir = operands[0];
    o.outDir = operands[1];
    return parsed;
}
