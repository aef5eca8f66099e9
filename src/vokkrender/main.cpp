// vokkrender: draws a VOKK map as a PNG, or as an SVG for the browser.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "common/quote.h"
#include "version.h"
#include "vokkrender/options.h"
#include "vokkrender/render.h"

namespace {

int run(int argc, char **argv)
{
    Options o;
    try {
        o = parseOptions(argc, argv);
    } catch (const UsageError &e) {
        std::fprintf(stderr, "vokkrender: %s\n%s", shownBytes(e.what()).c_str(), USAGE);
        return 2;
    }
    if (o.help || o.version) {
        const std::string text = o.help ? USAGE : std::string("vokkrender ") + Z2V_VERSION + "\n";
        errno = 0;
        if (std::fputs(text.c_str(), stdout) == EOF || std::fflush(stdout) != 0) {
            std::fprintf(stderr, "vokkrender: standard output: %s\n",
                         errno ? std::strerror(errno) : "write failed");
            return 2;
        }
        return 0;
    }

    // Drawing a map over itself would lose the map.
    struct stat mapStat, outStat;
    if (::stat(o.map.c_str(), &mapStat) == 0 && ::stat(o.output.c_str(), &outStat) == 0 &&
        mapStat.st_dev == outStat.st_dev && mapStat.st_ino == outStat.st_ino) {
        std::fprintf(stderr, "vokkrender: %s: is the map itself\n", shownBytes(o.output).c_str());
        return 2;
    }

    // Names and reasons may hold control bytes: shown, never sent to the terminal.
    const std::string mapName = shownBytes(o.map);
    // A level or a picture given by mistake gets one clear line, not a list
    // of what is wrong with it as a map.
    const Drawing d = drawMap(o, true);
    for (const mapread::Problem &p : d.problems)
        std::fprintf(stderr, "vokkrender: %s: offset %llu: %s\n", mapName.c_str(),
                     static_cast<unsigned long long>(p.offset), shownBytes(p.what).c_str());
    for (const std::string &w : d.warnings)
        std::fprintf(stderr, "vokkrender: %s: %s\n", mapName.c_str(), shownBytes(w).c_str());
    switch (d.end) {
    case Drawing::End::drawn:
        return d.problems.empty() ? 0 : 1;
    case Drawing::End::notAMap:
        std::fprintf(stderr, "vokkrender: %s: not a VOKK map (convert the level with zarn2vokk first)\n",
                     mapName.c_str());
        break;
    case Drawing::End::notWritten:
        std::fprintf(stderr, "vokkrender: %s: %s\n", shownBytes(o.output).c_str(), shownBytes(d.why).c_str());
        break;
    case Drawing::End::mapUnreadable:
    case Drawing::End::tooLarge:
        std::fprintf(stderr, "vokkrender: %s: %s\n", mapName.c_str(), shownBytes(d.why).c_str());
        break;
    }
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    // A file-size limit must show up as a failed write that removes the
    // temporary file, not kill the run and leave it behind.
    std::signal(SIGXFSZ, SIG_IGN);
    try {
        return run(argc, argv);
    } catch (const std::bad_alloc &) {
        std::fprintf(stderr, "vokkrender: out of memory\n");
    } catch (const std::exception &e) {
        std::fprintf(stderr, "vokkrender: internal error: %s\n", shownBytes(e.what()).c_str());
    }
    return 2;
}
