#include "driver/cli.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "level/level.h"
#include "level/quote.h"

namespace {

[[noreturn]] void usageError(const std::string &message)
{
    std::fputs("zarn2vokk: ", stdout);
    const std::string shown = shownBytes(message);
    std::fwrite(shown.data(), 1, shown.size(), stdout);
    std::fputc('\n', stdout);
    throw ExitRequest{1};
}

} // namespace

bool flushOutput()
{
    errno = 0;
    if (std::fflush(stdout) == 0 && !std::ferror(stdout))
        return true;
    const int error = errno;
    std::fprintf(stderr, "zarn2vokk: standard output: %s\n",
                 error != 0 ? std::strerror(error) : "write error");
    return false;
}

void HELP()
{
    std::fputs("Usage: zarn2vokk [OPTION] FILE.qmt [OUTPUT]\n"
               "Options:\n"
               "    -l  list textures used on map and exit\n"
               "    -h  show this help\n",
               stdout);
    throw ExitRequest{0};
}

void PARSEARGS(const std::vector<std::string> &ARGS)
{
    size_t i = 0;
    for (; i < ARGS.size(); ++i) {
        const std::string &arg = ARGS[i];
        if (arg.empty() || arg[0] != '-')
            break;
        if (arg == "-l")
            LISTTEXTURES = true;
        else if (arg == "-h" || arg == "-?")
            HELP();
        else
            usageError("unknown argument " + arg);
    }
    const size_t fileNames = ARGS.size() - i;
    if (fileNames == 1) {
        INPUTFILE = ARGS[i];
    } else if (fileNames == 2 && !LISTTEXTURES) {
        INPUTFILE = ARGS[i];
        OUTPUTFILE = ARGS[i + 1];
    } else {
        usageError("you may specify input file and output file only, use -h to know more");
    }
    if (INPUTFILE.empty())
        usageError("empty input file path");
    if (OUTPUTFILE.empty())
        usageError("empty output file path");
}

void PRINTTEXTURELIST()
{
    for (size_t i = 1; i < TEXTURES.size(); ++i) {
        std::string name = TEXTURES[i].NAME;
        for (char &c : name)
            if (c == '\\')
                c = '/';
        std::string line = shownBytes(name);
        line += '\n';
        std::fwrite(line.data(), 1, line.size(), stdout);
    }
}
