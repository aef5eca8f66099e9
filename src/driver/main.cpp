// zarn2vokk: converts one ZARN level into one VOKK map.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <string>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

#include "analysis/textures.h"
#include "convert/writemap.h"
#include "driver/cli.h"
#include "level/fail.h"
#include "level/level.h"
#include "level/reader.h"

namespace {

// Run with descriptor 0, 1 or 2 closed, the map would be opened on it and
// receive the progress lines or an error message. Each closed one is held
// with /dev/null opened read-only, so that writes to it still fail as they
// would have on the closed descriptor.
bool HOLDSTANDARDDESCRIPTORS()
{
    for (int FD = 0; FD <= 2; ++FD) {
        if (::fcntl(FD, F_GETFD) >= 0 || errno != EBADF)
            continue;
        const int N = ::open("/dev/null", O_RDONLY);
        if (N == FD)
            continue;
        const int E = N < 0 ? errno : EBADF;
        if (N >= 0)
            ::close(N);
        std::fprintf(stderr, "zarn2vokk: /dev/null: %s\n", std::strerror(E));
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    if (!HOLDSTANDARDDESCRIPTORS())
        return 1;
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
    } catch (const ExitRequest &E) {
        // A usage text or an argument error that did not reach its reader is no success.
        return FLUSHOUTPUT() ? E.STATUS : 1;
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
