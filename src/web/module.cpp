// What the page's worker calls: the converter through the library entry,
// zarncheck's checks and the header sizes (the map's listing and picture
// are in picture.cpp). The checks read the dropped files from the module's
// file system (mounted by the worker); results are plain JavaScript values.
#include <emscripten/bind.h>
#include <emscripten/val.h>

#include <cstdlib>
#include <exception>
#include <memory>
#include <new>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/entry.h"
#include "image/imagefile.h"
#include "web/jsarray.h"
#include "zarncheck/checklevel.h"
#include "zarncheck/report.h"

namespace zarn2vokk {

using emscripten::val;

namespace {

val bytesOf(const std::string &s)
{
    val view =
        val(emscripten::typed_memory_view(s.size(), reinterpret_cast<const uint8_t *>(s.data())));
    return val::global("Uint8Array").new_(view);  // a copy: the view dies with s
}

// The JavaScript sizer (a function of the texture's path giving
// {width, height} or {reason}) as the core's.
TextureSizer sizerOf(val sizer)
{
    return [sizer](const std::string &path) {
        TextureSize s;
        val e = sizer(path);
        if (e["width"].isUndefined()) {
            s.failure = e["reason"].as<std::string>();
        } else {
            s.known = true;
            s.width = e["width"].as<int32_t>();
            s.height = e["height"].as<int32_t>();
        }
        return s;
    };
}

// Where the map's records come from, as the page's picture names them:
// kind and index give each record's id in the picture (kind 0 to 3 for
// "p", "i", "a", "t": panel, item, area, trigger; "p3" is panel 3), in the
// order written, as typed arrays (the page makes the ids when it first
// links records: a string a record through the binding costs more than the
// conversion); tile, aux its tile and whether it is that tile's machinery;
// per tile, firstLine, lastLine and leftOut (0: it has records; 1 unknown
// kind, 2 unknown trigger, 3 a door trigger that takes in no door wall).
val originsOf(const MapOrigins &o)
{
    std::string kinds, aux;
    std::vector<uint32_t> index, tiles;
    index.reserve(o.records.size());
    tiles.reserve(o.records.size());
    for (const RecordOrigin &r : o.records) {
        kinds += char(r.kind);
        index.push_back(uint32_t(r.index));
        tiles.push_back(r.tile);
        aux += r.auxiliary ? '\1' : '\0';
    }
    std::vector<double> first, last;
    std::string leftOut;
    for (const TileOrigin &t : o.tiles) {
        first.push_back(double(t.firstLine));
        last.push_back(double(t.lastLine));
        leftOut += char(t.leftOut);
    }
    val v = val::object();
    v.set("kind", bytesOf(kinds));
    v.set("index", val::global("Uint32Array")
                       .new_(val(emscripten::typed_memory_view(index.size(), index.data()))));
    v.set("tile", val::global("Uint32Array")
                      .new_(val(emscripten::typed_memory_view(tiles.size(), tiles.data()))));
    v.set("aux", bytesOf(aux));
    v.set("firstLine", val::global("Float64Array")
                           .new_(val(emscripten::typed_memory_view(first.size(), first.data()))));
    v.set("lastLine", val::global("Float64Array")
                          .new_(val(emscripten::typed_memory_view(last.size(), last.data()))));
    v.set("leftOut", bytesOf(leftOut));
    return v;
}

// Converts the level's bytes, named NAME in failures, its map named MAPNAME;
// lines holds the console lines as the command line prints them, map the
// map's bytes, or error the line the command line would end with.
val convert(const val &bytes, const std::string &name, const std::string &mapName, val sizer)
{
    const std::string level = bytesFrom(bytes);
    val result = val::object();
    std::vector<std::string> console;
    ConvertOptions options;
    options.levelName = name;
    options.mapName = mapName;
    options.origins = true;
    std::string map;
    const ConvertResult r =
        convertLevelBytes(level, sizerOf(sizer), options, map,
                          {[&console](std::string_view l) { console.emplace_back(l); }, {}});
    result.set("lines", jsArray(console));
    if (r.ok) {
        result.set("map", bytesOf(map));
        result.set("origins", originsOf(r.origins));
    } else
        result.set("error", "zarn2vokk: " + failureText(r.failure));
    return result;
}

// A finding as the page's object: its line, severity, code, tile (index
// and its record's lines, or null), values, related lines and the line
// zarncheck prints for it.
val findingObject(const std::string &path, const Finding &f)
{
    val o = val::object();
    o.set("line", double(f.line));
    o.set("severity", f.isError ? "error" : "warning");
    o.set("code", std::string(findingCodeName(f.code)));
    if (f.tile < 0) {
        o.set("tile", val::null());
    } else {
        val t = val::object();
        t.set("index", double(f.tile));
        t.set("firstLine", double(f.recordFirstLine));
        t.set("lastLine", double(f.recordLastLine));
        o.set("tile", t);
    }
    val values = val::object();
    for (const FindingValue &v : f.values) {
        if (v.isText)
            values.set(std::string(v.name), std::string(v.text));
        else
            values.set(std::string(v.name), double(v.number));
    }
    o.set("values", values);
    val related = val::array();
    for (const int64_t l : f.related)
        related.call<void>("push", double(l));
    o.set("related", related);
    o.set("text", findingLine(path, f));
    return o;
}

// zarncheck's check of the level at PATH (in the module's file system, as
// the page names it), its BYTES as the page read them for the
// converter, with the texture names taken from ROOT and sized by SIZER:
// its findings as objects, its summary (null when the level could not be
// checked), the reasons it could not, and its exit status.
val check(const std::string &path, const val &bytes, const std::string &root, val sizer)
{
    std::string level = bytesFrom(bytes);
    char *here = ::getcwd(nullptr, 0);
    const std::string cwd = here != nullptr ? here : "/";
    std::free(here);
    CheckOptions options;
    options.root = root;
    options.levels = {path};
    options.decodedSizes = sizerOf(sizer);
    CheckOutcome out;
    try {
        out = runCheck(path, options, std::move(level));
    } catch (const std::exception &e) {
        out.status = 2;
        out.failures.push_back(path + ": " + e.what());
    }
    // The check enters the texture folder; the next level is named from here.
    (void)::chdir(cwd.c_str());
    val findings = val::array();
    if (out.status != 2)
        out.problems.forEach(
            [&](const Finding &f) { findings.call<void>("push", findingObject(path, f)); });
    val failures = val::array();
    for (const std::string &f : out.failures)
        failures.call<void>("push", "zarncheck: " + f);
    val result = val::object();
    result.set("status", out.status);
    result.set("findings", findings);
    result.set("failures", failures);
    if (out.status == 2) {
        result.set("summary", val::null());
    } else {
        const CheckSummary &m = out.summary;
        val summary = val::object();
        summary.set("errors", double(m.errors));
        summary.set("warnings", double(m.warnings));
        summary.set("tiles", double(m.tiles));
        summary.set("textures", double(m.textures));
        summary.set("doors", m.readWhole ? val(double(m.doors)) : val::null());
        summary.set("readWhole", m.readWhole);
        summary.set("stopLine", double(m.stopLine));
        result.set("summary", summary);
    }
    return result;
}

// The size an image file's header declares, or null.
val headerSize(const std::string &path)
{
    const ImageSize s = declaredImageSize(path);  // opened as the converter opens images
    if (!s.known)
        return val::null();
    val r = val::object();
    r.set("width", double(s.width));
    r.set("height", double(s.height));
    return r;
}

// What the worker takes from here instead of copying it: the largest image
// the image library makes a surface for, and its words for an image that
// cannot be opened (ImageFile's, for NAME as the level writes it).
val imageLimits()
{
    val r = val::object();
    r.set("maxWidth", double(maxImageWidth));
    r.set("maxHeight", double(maxImageHeight));
    return r;
}

std::string cannotOpen(const std::string &name) { return ImageFile(-1, name).why(); }

}  // namespace

}  // namespace zarn2vokk

using namespace zarn2vokk;

EMSCRIPTEN_BINDINGS(zarn2vokk)
{
    emscripten::function("imageLimits", &imageLimits);
    emscripten::function("cannotOpen", &cannotOpen);
    emscripten::function("convert", &convert);
    emscripten::function("check", &check);
    emscripten::function("headerSize", &headerSize);
}
