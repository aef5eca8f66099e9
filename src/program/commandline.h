// A companion's command line, read one way for all of them: options and
// operands in any order, "--" ending the options, "--name=value",
// "--name value", "-xvalue" and "-x value". What is wrong with a command line
// is a UsageFailure, its kind and values; usageFailureText makes its message.
#pragma once
#include <string>
#include <span>
#include <vector>

namespace zarn2vokk {

struct UsageFailure {
    enum class Kind {
        unknownOption,   // value: the argument, "unknown option VALUE"
        valueMissing,    // name needs what it is given last: "option NAME needs NEEDS"
        badValue,        // "option NAME needs NEEDS, not \"VALUE\""
        badOperand,      // name is the operand's (OUTPUT): "NAME needs NEEDS, not \"VALUE\""
        exclusive,       // "NAME and VALUE exclude each other"
        missingOperand,  // "give NEEDS"
        extraOperand,    // value: the first operand too many, "extra operand \"VALUE\""
        emptyOperand,    // "empty file name"
    };
    Kind kind = Kind::unknownOption;
    std::string name;   // the option as given (-s or --scale), or the operand's name
    std::string needs;  // what would do: "a folder", "text or json", "a map"
    std::string value;  // what was given
};

// The message, without the program's name in front; control bytes as \xNN.
std::string usageFailureText(const UsageFailure &failure);

// One option besides -h/--help and -v/--version, which every companion has.
struct OptionSpec {
    int id;                // the program's own name for it (an enum's value)
    char shortName;        // 'q' for -q; 0: none
    const char *longName;  // "quiet" for --quiet; nullptr: none
    const char *needs;     // a value it takes, for "option --root needs a folder"; nullptr: a flag
};

// An option as the command line gives it.
struct GivenOption {
    int id;
    std::string name;   // as typed: "-s" or "--scale"
    std::string value;  // empty for a flag
    const char *needs;  // the OptionSpec's
};

// Fails with badValue: OPTION's value is not one it takes.
[[noreturn]] void failValue(const GivenOption &option);

struct CommandLine {
    enum class Action { run, help, version } action = Action::run;
    std::vector<GivenOption> options;  // in the order given
    std::vector<std::string> operands;
};

// ARGS (the arguments after the program's name) read against SPECS. -h/--help
// or -v/--version ends the reading there, whatever follows. Throws
// UsageFailure, also for an empty operand (no program opens a file named "").
CommandLine readCommandLine(const std::vector<std::string> &args,
                            std::span<const OptionSpec> specs);

// Fails with missingOperand or extraOperand unless there are from MIN to MAX
// operands (MAX 0: no upper bound); NEEDS says what they are ("a map").
void needOperands(const CommandLine &line, size_t min, size_t max, const char *needs);

[[noreturn]] void failUsage(UsageFailure failure);

}  // namespace zarn2vokk
