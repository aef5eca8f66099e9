#include "driver/cli.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "level/level.h"

namespace {

[[noreturn]] void USAGEERROR(const std::string &MSG)
{
    std::fputs("zarn2vokk: ", stdout);
    std::fwrite(MSG.data(), 1, MSG.size(), stdout);
    std::fputc('\n', stdout);
    throw ExitRequest{1};
}

} // namespace

bool FLUSHOUTPUT()
{
    errno = 0;
    if (std::fflush(stdout) == 0 && !std::ferror(stdout))
        return true;
    const int E = errno;
    std::fprintf(stderr, "zarn2vokk: standard output: %s\n",
                 E != 0 ? std::strerror(E) : "write error");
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
    size_t I = 0;
    for (; I < ARGS.size(); ++I) {
        const std::string &STR = ARGS[I];
        if (STR.empty() || STR[0] != '-')
            break;
        if (STR == "-l")
            LISTTEXTURES = true;
        else if (STR == "-h" || STR == "-?")
            HELP();
        else
            USAGEERROR("unknown argument " + STR);
    }
    const size_t N = ARGS.size() - I;
    if (N == 1) {
        INPUTFILE = ARGS[I];
    } else if (N == 2 && !LISTTEXTURES) {
        INPUTFILE = ARGS[I];
        OUTPUTFILE = ARGS[I + 1];
    } else {
        USAGEERROR("you may specify input file and output file only, use -h to know more");
    }
    if (INPUTFILE.empty())
        USAGEERROR("empty input file path");
    if (OUTPUTFILE.empty())
        USAGEERROR("empty output file path");
}

void PRINTTEXTURELIST()
{
    for (size_t I = 1; I < TEXTURES.size(); ++I) {
        std::string N = TEXTURES[I].NAME;
        for (char &C : N)
            if (C == '\\')
                C = '/';
        N += '\n';
        std::fwrite(N.data(), 1, N.size(), stdout);
    }
}
