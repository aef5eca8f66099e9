/*
 * Lists a map file as text and turns the outcome into an exit status. dumpMap first asks whether
 * the file could be a map at all, then hands readMap a Listing, whose callbacks print lines and
 * records to standard output and problems to standard error. The Listing counts the problems, and
 * that count decides between status 0 and 1.
 */
#include "vokkdump/dump.h"

#include <string>

#include "mapread/mapread.h"

namespace zarn2vokk {

namespace {

const char usage[] = "Usage: vokkdump [OPTION]... MAP\n"
                     "Lists every block and record of the map file MAP on standard output, one\n"
                     "line each, and reports every problem found in it on standard error.\n"
                     "Texture I of the map (a panel's TEX=I) is entry I + 1 of the level's\n"
                     "texture list: the level's entry 0 is built in and not stored.\n"
                     "Exit status: 0 for a valid map, 1 for a map with problems, 2 for a file\n"
                     "that cannot be read or a usage error.\n"
                     "  -h, --help     show this help\n"
                     "  -v, --version  show the version\n";

// Holds a reference to the StandardOutput, which must outlive it; dumpMap declares out first for
// that reason.
class Listing : public mapread::MapVisitor {
public:
    Listing(StandardOutput &out, std::string path) : out_(out), path_(std::move(path)) {}
    void line(const std::string &text) override { out_.line(text); }
    void record(const BlockKind &, int64_t, const uint8_t *, uint64_t,
                const std::string &text) override
    {
        out_.line(text);
    }
    void problem(const mapread::Problem &p) override
    {
        ++problems_;
        // say() flushes too but drops the result; syncing first records the reason if that flush
        // fails.
        out_.sync();
        say("vokkdump", path_ + ": offset " + std::to_string(p.offset) + ": " + p.what);
    }
    int problems() const { return problems_; }

private:
    StandardOutput &out_;
    std::string path_;
    int problems_ = 0;
};

}  // namespace

// With no specs of its own, readCommandLine refuses every option but help and version.
const Program vokkdumpProgram{"vokkdump", usage, {}};

int dumpMap(const CommandLine &line)
{
    needOperands(line, 1, 1, "a map");
    const std::string &path = line.operands[0];
    StandardOutput out("vokkdump");
    Listing listing(out, path);
    mapread::FileSource source(path);
    // A level or a picture given by mistake gets one clear line, not a
    // listing of what it would be as a map.
    if (!mapread::mightBeMap(source)) {
        say("vokkdump", path + ": not a VOKK map (convert the level with zarn2vokk first)");
        return 2;
    }
    mapread::readMap(source, listing);
    // Lost output outranks problems in the map: the status is 2 even if some were counted.
    if (!out.finish())
        return 2;
    return listing.problems() == 0 ? 0 : 1;
}

}  // namespace zarn2vokk
