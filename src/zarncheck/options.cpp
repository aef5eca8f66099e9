/*
 * Turns zarncheck's split command line into the settings of a check. The table of options names
 * what may be given, zarncheckProgram carries it together with the usage text, and checkOptions
 * goes through the options found, matching them to the table by id.
 */
#include "zarncheck/options.h"

namespace zarn2vokk {

namespace {

const char usage[] = "Usage: zarncheck [OPTION]... LEVEL.qmt...\n"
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

// These ids tie the rows of the table to the cases in checkOptions: a new option needs an id, a
// row, a case and a line in the usage text.
enum OptionId { rootOption, quietOption, formatOption };

// A 0 stands where there is no short letter, a null where the option takes no value.
constexpr OptionSpec optionSpecs[] = {
    {rootOption, 0, "root", "a folder"},
    {quietOption, 'q', "quiet", nullptr},
    {formatOption, 0, "format", "text or json"},
};

}  // namespace

const Program zarncheckProgram{"zarncheck", usage, optionSpecs};

CheckOptions checkOptions(const CommandLine &line)
{
    CheckOptions o;
    // Taken in the order of the list, so of two --format options the later one stands.
    for (const GivenOption &option : line.options) {
        switch (OptionId(option.id)) {
        case rootOption:
            // An empty root means the current folder in CheckOptions, so an empty value is refused
            // rather than taken for the default.
            if (option.value.empty())
                failValue(option);
            o.root = option.value;
            break;
        case quietOption: o.quiet = true; break;
        case formatOption:
            if (option.value == "text")
                o.format = CheckOptions::Format::text;
            else if (option.value == "json")
                o.format = CheckOptions::Format::json;
            else
                failValue(option);
            break;
        }
    }
    needOperands(line, 1, 0, "a level");
    o.levels = line.operands;
    return o;
}

}  // namespace zarn2vokk
