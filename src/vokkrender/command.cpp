#include "vokkrender/command.h"

#include <string>
#include <sys/stat.h>

#include "vokkrender/render.h"

namespace zarn2vokk {

namespace {

void tell(const std::string &text) { say("vokkrender", text); }

// Drawing a map over itself would lose the map.
bool isTheMapItself(const Options &o)
{
    struct stat mapStat, outStat;
    return ::stat(o.map.c_str(), &mapStat) == 0 && ::stat(o.output.c_str(), &outStat) == 0 &&
           mapStat.st_dev == outStat.st_dev && mapStat.st_ino == outStat.st_ino;
}

// Every problem and warning of the drawing, then how it ended; the status.
int report(const Options &o, const Drawing &d)
{
    for (const mapread::Problem &p : d.problems)
        tell(o.map + ": offset " + std::to_string(p.offset) + ": " + p.what);
    for (const std::string &w : d.warnings)
        tell(o.map + ": " + w);
    switch (d.end) {
    case Drawing::End::drawn: return d.problems.empty() ? 0 : 1;
    case Drawing::End::notAMap:
        // A level or a picture given by mistake gets one clear line, not a
        // list of what is wrong with it as a map.
        tell(o.map + ": not a VOKK map (convert the level with zarn2vokk first)");
        break;
    case Drawing::End::notWritten: tell(o.output + ": " + d.why); break;
    case Drawing::End::mapUnreadable:
    case Drawing::End::tooLarge: tell(o.map + ": " + d.why); break;
    }
    return 2;
}

}  // namespace

int renderMap(const CommandLine &line)
{
    const Options o = renderOptions(line);
    if (isTheMapItself(o)) {
        tell(o.output + ": is the map itself");
        return 2;
    }
    return report(o, drawMap(o, true));
}

}  // namespace zarn2vokk
