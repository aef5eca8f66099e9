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
#include "level/quote.h"
#include "level/reader.h"

namespace {

// Run with descriptor 0, 1 or 2 closed, the map would be opened on it and
// receive the progress lines or an error message. Each closed one is held
// with /dev/null opened read-only, so that writes to it still fail as they
// would have on the closed descriptor.
bool holdStandardDescriptors()
{
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF)
            continue;
        const int held = ::open("/dev/null", O_RDONLY);
        if (held == fd)
            continue;
        const int error = held < 0 ? errno : EBADF;
        if (held >= 0)
            ::close(held);
        std::fprintf(stderr, "zarn2vokk: /dev/null: %s\n", std::strerror(error));
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    if (!holdStandardDescriptors())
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
    } catch (const ExitRequest &request) {
        // A usage text or an argument error that did not reach its reader is no success.
        return flushOutput() ? request.status : 1;
    } catch (const RunError &error) {
        std::fflush(stdout);
        std::fprintf(stderr, "zarn2vokk: %s\n", shownBytes(error.what()).c_str());
        return 1;
    } catch (const std::bad_alloc &) {
        std::fflush(stdout);
        std::fprintf(stderr, "zarn2vokk: out of memory\n");
        return 1;
    } catch (const std::exception &error) {
        // Nothing else should escape, but a message beats an abort.
        std::fflush(stdout);
        std::fprintf(stderr, "zarn2vokk: %s\n", shownBytes(error.what()).c_str());
        return 1;
    }
    return flushOutput() ? 0 : 1;
}
