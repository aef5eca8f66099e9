/*
 * Reads a program's arguments into options and operands against a table of specs, and words what
 * is wrong with them. readCommandLine walks the arguments once, left to right, looking up each
 * option by its long or short name. Errors leave as a thrown UsageFailure, which usageFailureText
 * later makes into a message. Option values and the number of operands are judged afterwards,
 * through failValue and needOperands.
 */
#include "program/commandline.h"

#include "common/quote.h"

namespace zarn2vokk {

std::string usageFailureText(const UsageFailure &f)
{
    const std::string name = shownBytes(f.name), value = shownBytes(f.value);
    // Quoted, so that an empty value or one with blanks shows as given.
    const std::string given = "\"" + value + "\"";
    switch (f.kind) {
    case UsageFailure::Kind::unknownOption: return "unknown option " + value;
    case UsageFailure::Kind::valueMissing: return "option " + name + " needs " + f.needs;
    case UsageFailure::Kind::badValue:
        return "option " + name + " needs " + f.needs + ", not " + given;
    case UsageFailure::Kind::badOperand: return name + " needs " + f.needs + ", not " + given;
    case UsageFailure::Kind::exclusive: return name + " and " + value + " exclude each other";
    case UsageFailure::Kind::missingOperand: return "give " + f.needs;
    case UsageFailure::Kind::extraOperand: return "extra operand " + given;
    case UsageFailure::Kind::emptyOperand: return "empty file name";
    }
    return "unknown option " + value;
}

void failUsage(UsageFailure failure) { throw failure; }

// OPTION must be one that takes a value: needs becomes a std::string here, which a flag's null
// pointer cannot.
void failValue(const GivenOption &option)
{
    failUsage({UsageFailure::Kind::badValue, option.name, option.needs, option.value});
}

namespace {

// A spec without a long name is skipped first, since a std::string must not be compared with a
// null pointer. The first match wins.
const OptionSpec *findLong(std::span<const OptionSpec> specs, const std::string &name)
{
    for (const OptionSpec &s : specs)
        if (s.longName != nullptr && name == s.longName)
            return &s;
    return nullptr;
}

const OptionSpec *findShort(std::span<const OptionSpec> specs, char name)
{
    for (const OptionSpec &s : specs)
        if (s.shortName != 0 && s.shortName == name)
            return &s;
    return nullptr;
}

}  // namespace

CommandLine readCommandLine(const std::vector<std::string> &args, std::span<const OptionSpec> specs)
{
    CommandLine line;
    bool optionsEnded = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string &arg = args[i];
        // A lone "-" and an empty argument are too short for options and count as operands. After
        // "--" everything does, even a second "--".
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            line.operands.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        // Tested before the table, so no spec can take over these names.
        if (arg == "-h" || arg == "--help") {
            line.action = CommandLine::Action::help;
            return line;
        }
        if (arg == "-v" || arg == "--version") {
            line.action = CommandLine::Action::version;
            return line;
        }
        // "--name[=value]" or "-x[value]"; a flag takes no value after it.
        const bool isLong = arg[1] == '-';
        // "--scale=4" gives eq 7, name "--scale" and value "4"; "-s4" gives "-s" and "4". Without
        // a '=', substr takes the whole argument.
        const size_t eq = isLong ? arg.find('=') : std::string::npos;
        const std::string name = isLong ? arg.substr(0, eq) : arg.substr(0, 2);
        const OptionSpec *option =
            isLong ? findLong(specs, name.substr(2)) : findShort(specs, arg[1]);
        const bool inlineValue = isLong ? eq != std::string::npos : arg.size() > 2;
        // A flag with something attached, such as "-qx", is refused whole, so short flags cannot
        // be bundled.
        if (option == nullptr || (option->needs == nullptr && inlineValue))
            failUsage({UsageFailure::Kind::unknownOption, {}, {}, arg});
        GivenOption given{option->id, name, {}, option->needs};
        if (option->needs != nullptr) {
            // An inline value may be empty ("--scale="). Otherwise the next argument is consumed
            // whatever it looks like, even "--help".
            if (inlineValue)
                given.value = isLong ? arg.substr(eq + 1) : arg.substr(2);
            else if (i + 1 < args.size())
                given.value = args[++i];
            else
                failUsage({UsageFailure::Kind::valueMissing, name, option->needs, {}});
        }
        line.options.push_back(std::move(given));
    }
    // Checked once every option is read, so that --help anywhere still helps.
    for (const std::string &operand : line.operands)
        if (operand.empty())
            failUsage({UsageFailure::Kind::emptyOperand, {}, {}, {}});
    return line;
}

void needOperands(const CommandLine &line, size_t min, size_t max, const char *needs)
{
    if (line.operands.size() < min)
        failUsage({UsageFailure::Kind::missingOperand, {}, needs, {}});
    // With MAX 1 and three operands, operands[1] is the one reported.
    if (max != 0 && line.operands.size() > max)
        failUsage({UsageFailure::Kind::extraOperand, {}, needs, line.operands[max]});
}

}  // namespace zarn2vokk
