/*
 * Turns the argument list into a CommandLine: options come first, then one or two file names. Help
 * and usage errors print to standard output and leave by throwing ExitRequest, with 0 for help and
 * 1 for an error, so PARSEARGS returns only when it accepts the arguments.
 */
#include "driver/cli.h"

#include <cstdio>

#include "common/quote.h"

namespace zarn2vokk {

namespace {

[[noreturn]] void usageError(const std::string &message)
{
    std::fputs("zarn2vokk: ", stdout);
    const std::string shown = shownBytes(message);
    std::fwrite(shown.data(), 1, shown.size(), stdout);
    std::fputc('\n', stdout);
    throw ExitRequest{1};
}

}  // namespace

void HELP()
{
    std::fputs("Usage: zarn2vokk [OPTION] FILE.qmt [OUTPUT]\n"
               "Options:\n"
               "    -l  list textures used on map and exit\n"
               "    -h  show this help\n",
               stdout);
    throw ExitRequest{0};
}

CommandLine PARSEARGS(const std::vector<std::string> &args)
{
    CommandLine C;
    size_t i = 0;
    for (; i < args.size(); ++i) {
        const std::string &arg = args[i];
        // The first argument without a leading dash ends the options, so in "FILE.qmt -l" the -l
        // is taken as the output name.
        if (arg.empty() || arg[0] != '-')
            break;
        if (arg == "-l")
            C.LISTTEXTURES = true;
        else if (arg == "-h" || arg == "-?")
            HELP();
        else
            usageError("unknown argument " + arg);
    }
    const size_t fileNames = args.size() - i;
    if (fileNames == 1) {
        C.INPUTFILE = args[i];
    } else if (fileNames == 2 && !C.LISTTEXTURES) {
        C.INPUTFILE = args[i];
        C.OUTPUTFILE = args[i + 1];
    } else {
        usageError("you may specify input file and output file only, use -h to know more");
    }
    if (C.INPUTFILE.empty())
        usageError("empty input file path");
    // With one file name, OUTPUTFILE still holds its initial value here.
    if (C.OUTPUTFILE.empty())
        usageError("empty output file path");
    return C;
}

}  // namespace zarn2vokk
