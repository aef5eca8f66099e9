// What the page's worker calls: the converter through the library entry,
// zarncheck's checks and the header sizes (the map's listing and picture
// are in picture.cpp). The checks read the dropped files from the module's
// file system (mounted by the worker); results are plain JavaScript values.
#include <emscripten/bind.h>
#include <emscripten/val.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fcntl.h>
#include <memory>
#include <new>
#include <string>
#include <tuple>
#include <unistd.h>
#include <vector>

#include "core/entry.h"
#include "image/imagefile.h"
#include "web/pagesizer.h"
#include "web/jsarray.h"
#include "zarncheck/checklevel.h"

using emscripten::val;

namespace {

TextureSizer pageSizer;

val bytesOf(const std::string &s)
{
    val view = val(emscripten::typed_memory_view(s.size(), reinterpret_cast<const uint8_t *>(s.data())));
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

// Converts the level's bytes, named NAME in failures, its map named MAPNAME;
// lines holds the console lines as the command line prints them, map the
// map's bytes, or error the line the command line would end with.
val convert(const std::string &level, const std::string &name, const std::string &mapName, val sizer)
{
    val result = val::object();
    std::vector<std::string> console;
    ConvertOptions options;
    options.levelName = name;
    options.mapName = mapName;
    std::string map;
    const ConvertResult r = convertLevelBytes(
        level, sizerOf(sizer), options, map, {[&console](std::string_view l) { console.emplace_back(l); }, {}});
    result.set("lines", jsArray(console));
    if (r.ok)
        result.set("map", bytesOf(map));
    else
        result.set("error", "zarn2vokk: " + failureText(r.failure));
    return result;
}

// zarncheck's check of the level at PATH (in the module's file system, as
// the page names it), its bytes LEVEL as the page read them for the
// converter, with the texture names taken from ROOT and sized by SIZER:
// text holds what it prints on standard output and standard error,
// in the order printed (lines that reached the print functions instead come
// before it), status its exit status. The streams go to a file of
// the module's memory meanwhile: through the terminal device every byte of
// thousands of finding lines would cross into JavaScript on its own.
val check(const std::string &path, const std::string &level, const std::string &root, val sizer)
{
    char *here = ::getcwd(nullptr, 0);
    const std::string cwd = here != nullptr ? here : "/";
    std::free(here);
    pageSizer = sizerOf(sizer);
    CheckOptions options;
    options.root = root;
    options.levels = {path};
    std::fflush(stdout);
    std::fflush(stderr);
    const char *const capture = "/tmp/zarncheck.out";
    const int fd = ::open(capture, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // A stream not turned to the file still reaches the print functions.
    const int savedOut = fd >= 0 ? ::dup(1) : -1, savedErr = fd >= 0 ? ::dup(2) : -1;
    const bool outTurned = savedOut >= 0 && ::dup2(fd, 1) >= 0;
    const bool errTurned = savedErr >= 0 && ::dup2(fd, 2) >= 0;
    if (fd >= 0)
        ::close(fd);
    int status = 2;
    try {
        status = checkLevel(path, options, level);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "zarncheck: %s: %s\n", path.c_str(), e.what());
    }
    std::fflush(stdout);
    std::fflush(stderr);
    for (const auto &[saved, turned, to] :
         {std::tuple{savedOut, outTurned, 1}, std::tuple{savedErr, errTurned, 2}}) {
        if (turned)
            (void)::dup2(saved, to);
        if (saved >= 0)
            (void)::close(saved);
    }
    pageSizer = nullptr;
    // The check enters the texture folder; the next level is named from here.
    (void)::chdir(cwd.c_str());
    std::string text;
    if (std::FILE *f = fd >= 0 ? std::fopen(capture, "rb") : nullptr) {
        char buf[65536];
        for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;)
            text.append(buf, n);
        std::fclose(f);
    }
    (void)::unlink(capture);
    val result = val::object();
    result.set("status", status);
    result.set("text", bytesOf(text));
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

} // namespace

TextureSize pageSize(const std::string &path)
{
    return pageSizer ? pageSizer(path) : TextureSize{false, 0, 0, "no sizer"};
}

EMSCRIPTEN_BINDINGS(zarn2vokk)
{
    emscripten::function("convert", &convert);
    emscripten::function("check", &check);
    emscripten::function("headerSize", &headerSize);
}
