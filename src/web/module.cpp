// What the page's worker calls: the converter, the map listing, the picture
// and the header sizes, over the files of the dropped mod (mounted in the
// module's file system by the worker). Results are plain JavaScript values.
#include <emscripten/bind.h>
#include <emscripten/val.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <new>
#include <string>
#include <unistd.h>
#include <vector>

#include "analysis/textures.h"
#include "convert/writemap.h"
#include "level/fail.h"
#include "level/level.h"
#include "level/reader.h"
#include "mapread/mapread.h"
#include "vokkrender/model.h"
#include "vokkrender/scene.h"
#include "vokkrender/svg.h"
#include "web/sizes.h"
#include "zarncheck/imagesize.h"

using emscripten::val;

namespace {

struct FileCloser {
    void operator()(std::FILE *f) const { std::fclose(f); }
};

val bytesOf(const std::string &s)
{
    val view = val(emscripten::typed_memory_view(s.size(), reinterpret_cast<const uint8_t *>(s.data())));
    return val::global("Uint8Array").new_(view);  // a copy: the view dies with s
}

std::string readAll(std::FILE *f)
{
    std::string out;
    std::rewind(f);
    char buf[65536];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;)
        out.append(buf, n);
    return out;
}

// Converts LEVEL with the texture paths taken from ROOT and sized by SIZER
// (a function of the path giving {width, height} or {reason}). The progress
// and warning lines go to standard output as on the command line; map holds
// the bytes, or error the line the command line would end with.
val convert(const std::string &level, const std::string &root, val sizer)
{
    val result = val::object();
    webSizer = [&sizer](const std::string &path) {
        WebSize s;
        val e = sizer(path);
        if (e["width"].isUndefined()) {
            s.reason = e["reason"].as<std::string>();
        } else {
            s.known = true;
            s.width = e["width"].as<int32_t>();
            s.height = e["height"].as<int32_t>();
        }
        return s;
    };
    char *here = ::getcwd(nullptr, 0);
    const std::string cwd = here != nullptr ? here : "/";
    std::free(here);
    try {
        READMAP(level);
        if (::chdir(root.c_str()) != 0)
            stopRun(root + ": cannot enter the folder");
        ANALYSE();
        std::unique_ptr<std::FILE, FileCloser> f(std::tmpfile());
        if (!f)
            stopRun("no room for the map");
        WRITEMAPSTREAM(f.get(), "MAP01");
        std::fflush(f.get());
        result.set("map", bytesOf(readAll(f.get())));
        size_t doors = 0;
        for (const Tile &t : TILES)
            doors += t.DOOR ? 1 : 0;
        result.set("tiles", double(TILES.size()));
        result.set("doors", double(doors));
    } catch (const std::bad_alloc &) {
        result.set("error", std::string("zarn2vokk: out of memory"));
    } catch (const std::exception &e) {
        result.set("error", "zarn2vokk: " + std::string(e.what()));
    }
    std::fflush(stdout);
    webSizer = nullptr;
    (void)::chdir(cwd.c_str());
    return result;
}

class Listing : public mapread::MapVisitor {
public:
    explicit Listing(std::string name) : name_(std::move(name)) {}
    void line(const std::string &text) override { text_ += text + '\n'; }
    void record(const BlockKind &, int64_t, const uint8_t *, uint64_t, const std::string &text) override
    {
        text_ += text + '\n';
    }
    void problem(const mapread::Problem &p) override
    {
        problems_.push_back("vokkdump: " + name_ + ": offset " + std::to_string(p.offset) + ": " + p.what);
    }
    std::string text_;
    std::vector<std::string> problems_;

private:
    std::string name_;
};

val lines(const std::vector<std::string> &v)
{
    val a = val::array();
    for (const std::string &s : v)
        a.call<void>("push", s);
    return a;
}

// vokkdump's listing of MAP (bytes) and its problem lines, the map named NAME.
val dump(const std::string &map, const std::string &name)
{
    Listing listing(name);
    val result = val::object();
    try {
        mapread::MemorySource source(reinterpret_cast<const uint8_t *>(map.data()), map.size());
        mapread::readMap(source, listing);
    } catch (const std::exception &e) {
        listing.problems_.push_back("vokkdump: " + name + ": " + e.what());
    }
    result.set("text", listing.text_);
    result.set("problems", lines(listing.problems_));
    return result;
}

// vokkrender's SVG of MAP with the textures from the folder TEXTURES, the
// kinds in HIDDEN left out; warnings holds its texture lines.
val picture(const std::string &map, const std::string &textures, unsigned hidden)
{
    val result = val::object();
    try {
        mapread::MemorySource source(reinterpret_cast<const uint8_t *>(map.data()), map.size());
        const MapModel model = readModel(source, true);
        Options o;
        o.svg = true;
        o.textures = textures;
        o.hidden = hidden;
        const Scene scene = makeScene(model, o);
        std::unique_ptr<std::FILE, FileCloser> f(std::tmpfile());
        if (!f || !writeSvg(f.get(), scene))
            throw std::runtime_error("no room for the picture");
        std::fflush(f.get());
        result.set("svg", readAll(f.get()));
        result.set("warnings", lines(scene.warnings));
    } catch (const std::exception &e) {
        result.set("error", std::string(e.what()));
    }
    return result;
}

// The size an image file's header declares, or null.
val headerSize(const std::string &path)
{
    const ImageSize s = declaredImageSize(path);
    if (!s.known)
        return val::null();
    val r = val::object();
    r.set("width", double(s.width));
    r.set("height", double(s.height));
    return r;
}

} // namespace

EMSCRIPTEN_BINDINGS(zarn2vokk)
{
    emscripten::function("convert", &convert);
    emscripten::function("dump", &dump);
    emscripten::function("picture", &picture);
    emscripten::function("headerSize", &headerSize);
}
