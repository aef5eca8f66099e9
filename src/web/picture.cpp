// The map's listing (vokkdump's text) and picture (vokkrender's SVG or its
// pixels) for the page's worker.
#include <emscripten/bind.h>
#include <emscripten/val.h>

#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "mapread/blocks.h"
#include "mapread/mapread.h"
#include "vokkrender/model.h"
#include "vokkrender/rasterize.h"
#include "vokkrender/scene.h"
#include "vokkrender/svg.h"
#include "web/jsarray.h"

namespace zarn2vokk {

using emscripten::val;

namespace {

struct FileCloser {
    void operator()(std::FILE *f) const { std::fclose(f); }
};

std::string readAll(std::FILE *f)
{
    std::string out;
    std::rewind(f);
    char buf[65536];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;)
        out.append(buf, n);
    return out;
}

class Listing : public mapread::MapVisitor {
public:
    explicit Listing(std::string name) : name_(std::move(name)) {}
    void line(const std::string &text) override { text_.append(text).push_back('\n'); }
    void record(const BlockKind &, int64_t, const uint8_t *, uint64_t,
                const std::string &text) override
    {
        text_.append(text).push_back('\n');
    }
    void problem(const mapread::Problem &p) override
    {
        problems_.push_back("vokkdump: " + name_ + ": offset " + std::to_string(p.offset) + ": " +
                            p.what);
    }
    std::string text_;
    std::vector<std::string> problems_;

private:
    std::string name_;
};

// vokkdump's listing of the map BYTES and its problem lines, the map named
// NAME.
val dump(const val &bytes, const std::string &name)
{
    const std::string map = bytesFrom(bytes);
    Listing listing(name);
    val result = val::object();
    try {
        mapread::MemoryMapSource source(reinterpret_cast<const uint8_t *>(map.data()), map.size());
        mapread::readMap(source, listing);
    } catch (const std::exception &e) {
        listing.problems_.push_back("vokkdump: " + name + ": " + e.what());
    }
    result.set("text", listing.text_);
    result.set("problems", jsArray(listing.problems_));
    return result;
}

// How many records vokkdump would list of the map BYTES (those its blocks
// hold): what decides how the page draws it, read from the block headers.
double records(const val &bytes)
{
    const std::string map = bytesFrom(bytes);
    uint64_t n = 0;
    try {
        mapread::MemoryMapSource source(reinterpret_cast<const uint8_t *>(map.data()), map.size());
        mapread::BlockIterator it(source);
        mapread::Block b;
        while (it.next(b))
            n += b.records;
    } catch (const std::exception &) {
        // The blocks read until the map failed count.
    }
    return double(n);
}

// vokkrender's picture of the map BYTES with the textures from the folder TEXTURES,
// the kinds in HIDDEN left out: its SVG, or with RASTER its pixels as the
// PNG has them (RGBA rows, width and height), for a map whose SVG would take
// the page too long to show; warnings holds its texture lines.
val picture(const val &bytes, const std::string &textures, unsigned hidden, bool raster)
{
    const std::string map = bytesFrom(bytes);
    val result = val::object();
    try {
        mapread::MemoryMapSource source(reinterpret_cast<const uint8_t *>(map.data()), map.size());
        const MapModel model = readModel(source);
        Options o;
        o.svg = !raster;
        o.viewer = false;  // the page runs the viewer itself, and refuses scripts in a picture
        o.textures = textures;
        o.hidden = hidden;
        const Scene scene = makeScene(model, o);
        if (raster) {
            const Canvas canvas = rasterize(scene);
            const Image &img = canvas.image();
            val view = val(emscripten::typed_memory_view(img.pixels.size(), img.pixels.data()));
            result.set("rgba", val::global("Uint8ClampedArray").new_(view));
            result.set("width", double(img.width));
            result.set("height", double(img.height));
        } else {
            std::unique_ptr<std::FILE, FileCloser> f(std::tmpfile());
            // The SVG reads the map again for its tooltips.
            mapread::MemoryMapSource again(reinterpret_cast<const uint8_t *>(map.data()),
                                           map.size());
            if (!f || !writeSvg(f.get(), scene, again))
                throw std::runtime_error("no room for the picture");
            std::fflush(f.get());
            result.set("svg", readAll(f.get()));
        }
        result.set("warnings", jsArray(scene.warnings));
    } catch (const std::exception &e) {
        result.set("error", std::string(e.what()));
    }
    return result;
}

}  // namespace

}  // namespace zarn2vokk

using namespace zarn2vokk;

EMSCRIPTEN_BINDINGS(picture)
{
    emscripten::function("dump", &dump);
    emscripten::function("records", &records);
    emscripten::function("picture", &picture);
}
