// vokkdump: lists a VOKK map as text, one line per block and per record, and
// reports on standard error every way in which the map departs from what the
// map writer produces. The reading and the checks live in src/mapread, which
// vokkrender shares; this file prints what they find.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "common/quote.h"
#include "mapread/mapread.h"
#include "version.h"

namespace {

const char USAGE[] =
    "Usage: vokkdump [OPTION]... MAP\n"
    "Lists every block and record of the map file MAP on standard output, one\n"
    "line each, and reports every problem found in it on standard error.\n"
    "Texture I of the map (a panel's TEX=I) is entry I + 1 of the level's\n"
    "texture list: the level's entry 0 is built in and not stored.\n"
    "Exit status: 0 for a valid map, 1 for a map with problems, 2 for a file\n"
    "that cannot be read or a usage error.\n"
    "  -h, --help     show this help\n"
    "  -v, --version  show the version\n";

// Standard output, with the reason of its first failed write kept for the
// message at the end.
class Output {
public:
    void line(const std::string &s)
    {
        errno = 0;
        note(std::fwrite(s.data(), 1, s.size(), stdout) == s.size() &&
             std::fputc('\n', stdout) != EOF);
    }
    void text(const char *s)
    {
        errno = 0;
        note(std::fputs(s, stdout) != EOF);
    }
    // Keeps the two streams in step before a line on standard error.
    void sync()
    {
        errno = 0;
        note(std::fflush(stdout) == 0);
    }
    // Flushes; a failed write, now or earlier, is reported with its reason.
    // False when the output is lost.
    bool finish()
    {
        sync();
        if (!std::ferror(stdout))
            return true;
        std::fprintf(stderr, "vokkdump: standard output: %s\n",
                     error_ != 0 ? std::strerror(error_) : "write failed");
        return false;
    }

private:
    void note(bool ok)
    {
        if (!ok && error_ == 0)
            error_ = errno;
    }
    int error_ = 0;
};

class Listing : public mapread::MapVisitor {
public:
    Listing(Output &out, std::string path) : out_(out), path_(shownBytes(path)) {}
    void line(const std::string &text) override { out_.line(text); }
    void record(const BlockKind &, int64_t, const uint8_t *, uint64_t,
                const std::string &text) override
    {
        out_.line(text);
    }
    void problem(const mapread::Problem &p) override
    {
        ++problems_;
        out_.sync();
        std::fprintf(stderr, "vokkdump: %s: offset %llu: %s\n", path_.c_str(),
                     static_cast<unsigned long long>(p.offset), shownBytes(p.what).c_str());
    }
    int problems() const { return problems_; }

private:
    Output &out_;
    std::string path_;
    int problems_ = 0;
};

int usageError(const std::string &why)
{
    std::fprintf(stderr, "vokkdump: %s\n%s", shownBytes(why).c_str(), USAGE);
    return 2;
}

int run(int argc, char **argv)
{
    Output out;
    std::vector<std::string> files;
    bool help = false, version = false, options = true;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (options && a == "--")
            options = false;
        else if (options && a.size() > 1 && a[0] == '-') {
            if (a == "-h" || a == "--help")
                help = true;
            else if (a == "-v" || a == "--version")
                version = true;
            else
                return usageError("unknown option " + a);
        } else
            files.push_back(a);
    }
    if (help || version) {
        if (help)
            out.text(USAGE);
        else
            out.line(std::string("vokkdump ") + Z2V_VERSION);
        return out.finish() ? 0 : 2;
    }
    if (files.empty())
        return usageError("no map given");
    if (files.size() > 1)
        return usageError("one map at a time");

    const std::string &path = files[0];
    Listing listing(out, path);
    try {
        mapread::FileSource source(path);
        // A level or a picture given by mistake gets one clear line, not a
        // listing of what it would be as a map.
        if (!mapread::mightBeMap(source)) {
            std::fprintf(stderr, "vokkdump: %s: not a VOKK map (convert the level with zarn2vokk first)\n",
                         shownBytes(path).c_str());
            return 2;
        }
        mapread::readMap(source, listing);
    } catch (const mapread::ReadError &e) {
        std::fflush(stdout);
        std::fprintf(stderr, "vokkdump: %s: %s\n", shownBytes(path).c_str(), shownBytes(e.what()).c_str());
        return 2;
    }
    if (!out.finish())
        return 2;
    return listing.problems() == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    try {
        return run(argc, argv);
    } catch (const std::bad_alloc &) {
        std::fprintf(stderr, "vokkdump: out of memory\n");
    } catch (const std::exception &e) {
        std::fprintf(stderr, "vokkdump: internal error: %s\n", e.what());
    }
    return 2;
}
