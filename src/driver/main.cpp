// zarn2vokk: converts one ZARN level into one VOKK map.
#include <csignal>
#include <cstdio>
#include <exception>
#include <new>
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
    } catch (const std::exception &E) {
        // Nothing else should escape, but a message beats an abort.
        std::fflush(stdout);
        std::fprintf(stderr, "zarn2vokk: %s\n", E.what());
        return 1;
    }
    return FLUSHOUTPUT() ? 0 : 1;
}
