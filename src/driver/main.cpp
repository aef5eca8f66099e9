// zarn2vokk: converts one ZARN level into one VOKK map.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "analysis/textures.h"
#include "convert/writemap.h"
#include "driver/cli.h"
#include "level/fail.h"
#include "level/level.h"
#include "level/reader.h"

int main(int argc, char **argv)
{
    // A file-size limit must show up as a failed write, not kill the run midway.
    std::signal(SIGXFSZ, SIG_IGN);
    try {
        PARSEARGS(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
        READMAP(INPUTFILE);
        if (LISTTEXTURES) {
            PRINTTEXTURELIST();
        } else {
            ANALYSE();
            WRITEMAP(OUTPUTFILE);
        }
    } catch (const RunError &E) {
        std::fflush(stdout);
        std::fprintf(stderr, "zarn2vokk: %s\n", E.what());
        return 1;
    } catch (const std::bad_alloc &) {
        std::fflush(stdout);
        std::fprintf(stderr, "zarn2vokk: out of memory\n");
        return 1;
    }
    // A listing that could not be printed whole is no success.
    errno = 0;
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "zarn2vokk: standard output: %s\n",
                     errno != 0 ? std::strerror(errno) : "write error");
        return 1;
    }
    return 0;
}
