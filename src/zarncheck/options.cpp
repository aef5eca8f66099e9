#include "zarncheck/options.h"

const char zarncheckUsage[] =
    "Usage: zarncheck [OPTION]... LEVEL.qmt...\n"
    "Reports what is wrong with each ZARN level, one line per problem\n"
    "(LEVEL:LINE: error|warning: message), then a summary line per level.\n"
    "Nothing is converted and no file is written.\n"
    "\n"
    "      --root DIR  texture names are relative to DIR (default: the current\n"
    "                  folder, as for the converter)\n"
    "  -q, --quiet     print the problems only, no summary lines\n"
    "      --format FORMAT  text (the default) or json: one JSON document\n"
    "                  with the findings and summary of every level\n"
    "  -h, --help      print this help and exit\n"
    "  -v, --version   print the version and exit\n"
    "\n"
    "Exit status: 0 when no level has a problem, 1 when one has, 2 when a level\n"
    "cannot be read or the command line is wrong.\n";

ParsedCommandLine parseCommandLine(const std::vector<std::string> &args)
{
    ParsedCommandLine parsed;
    auto usageError = [&parsed](std::string what) {
        parsed.action = ParsedCommandLine::Action::usageError;
        parsed.error = std::move(what);
        return parsed;
    };
    bool optionsEnded = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string &arg = args[i];
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            parsed.options.levels.push_back(arg);
        } else if (arg == "--") {
            optionsEnded = true;
        } else if (arg == "-h" || arg == "--help") {
            parsed.action = ParsedCommandLine::Action::help;
            return parsed;
        } else if (arg == "-v" || arg == "--version") {
            parsed.action = ParsedCommandLine::Action::version;
            return parsed;
        } else if (arg == "-q" || arg == "--quiet") {
            parsed.options.quiet = true;
        } else if (arg == "--root") {
            if (i + 1 == args.size())
                return usageError("option --root needs a folder");
            parsed.options.root = args[++i];
            if (parsed.options.root.empty())
                return usageError("option --root needs a folder, not an empty name");
        } else if (arg == "--format" || arg.rfind("--format=", 0) == 0) {
            std::string name;
            if (arg == "--format") {
                if (i + 1 == args.size())
                    return usageError("option --format needs text or json");
                name = args[++i];
            } else {
                name = arg.substr(9);
            }
            if (name == "text")
                parsed.options.format = CheckOptions::Format::text;
            else if (name == "json")
                parsed.options.format = CheckOptions::Format::json;
            else
                return usageError("option --format needs text or json, not " + name);
        } else if (arg.rfind("--root=", 0) == 0) {
            parsed.options.root = arg.substr(7);
            if (parsed.options.root.empty())
                return usageError("option --root needs a folder, not an empty name");
        } else {
            return usageError("unknown option " + arg);
        }
    }
    if (parsed.options.levels.empty())
        return usageError("no level given");
    for (const std::string &level : parsed.options.levels)
        if (level.empty())
            return usageError("empty level file name");
    return parsed;
}
