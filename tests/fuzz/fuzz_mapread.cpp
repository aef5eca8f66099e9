// libFuzzer target for the shared map reading (vokkdump, vokkrender): each
// input is taken as a map file and walked twice. It aborts when
// - a sanitizer reports, or the walk throws (memory holds the whole map, so
//   no read may fail);
// - a listing line holds a byte other than printable ASCII (every byte of
//   the map must come out quoted), or a problem lies past the end of the file;
// - a record does not lie wholly inside the file, or the records of a block
//   do not follow each other from its content on;
// - the second walk tells anything different from the first;
// - a map with no problem is not framed as the writer frames one (signature,
//   then an end block as the very last 9 bytes);
// - the SVG of the map is not well-formed XML to expat, whatever bytes the
//   map's names hold.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <expat.h>
#include <string>

#include "mapread/mapread.h"
#include "vokkrender/rasterize.h"
#include "vokkrender/scene.h"
#include "vokkrender/svg.h"

using namespace zarn2vokk;

namespace {

[[noreturn]] void finding(const std::string &what)
{
    std::fprintf(stderr, "fuzz: %s\n", what.c_str());
    std::abort();
}

class Checker : public mapread::MapVisitor {
public:
    explicit Checker(uint64_t size) : size_(size) {}

    void line(const std::string &t) override
    {
        printable(t);
        log += t + "\n";
    }
    void block(const mapread::Block &b) override
    {
        next_ = b.contentOffset();
        if (b.offset + b.headerBytes > size_)
            finding("block header past the end of the file");
        if (b.records > 0 && b.contentOffset() + b.records * uint64_t(b.recordSize()) > size_)
            finding("records past the end of the file");
        if (b.kind != nullptr && b.kind->type == BLOCK_END)
            lastEnd_ = b.offset;
    }
    void record(const BlockKind &k, int64_t index, const uint8_t *, uint64_t at,
                const std::string &t) override
    {
        printable(t);
        ++records;
        if (at != next_ || at + uint64_t(k.recordSize) > size_)
            finding("record " + std::to_string(index) + " at " + std::to_string(at) +
                    " out of place");
        next_ = at + uint64_t(k.recordSize);
        log += t + "\n";
    }
    void problem(const mapread::Problem &p) override
    {
        printable(p.what);
        if (p.offset > size_)
            finding("problem past the end of the file: " + p.what);
        ++problems;
        log += "! " + std::to_string(p.offset) + " " + p.what + "\n";
    }

    std::string log;
    int problems = 0;
    size_t records = 0;
    uint64_t lastEnd_ = UINT64_MAX;

private:
    static void printable(const std::string &t)
    {
        for (const char c : t)
            if (c < 0x20 || c > 0x7E)
                finding("unquoted byte in \"" + t + "\"");
    }
    uint64_t size_;
    uint64_t next_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    mapread::MemoryMapSource source(data, size);
    Checker first(size), second(size);
    try {
        mapread::readMap(source, first);
        mapread::readMap(source, second);
    } catch (const std::exception &e) {
        finding(std::string("the walk threw: ") + e.what());
    }
    if (first.log != second.log)
        finding("two walks of one map differ");
    if (first.problems == 0) {
        if (size < 13 || std::memcmp(data, MAP_SIGNATURE, sizeof MAP_SIGNATURE) != 0 ||
            first.lastEnd_ != size - uint64_t(BLOCK_HEADER_SIZE))
            finding("a map without problems is not framed as the writer frames one");
    }

    mapread::MemoryMapSource again(data, size);
    const MapModel model = readModel(again);
    if (model.problems.size() != size_t(first.problems))
        finding("vokkrender's model saw other problems than the walk");
    const size_t drawn =
        model.panels.size() + model.items.size() + model.areas.size() + model.triggers.size();
    if (drawn > first.records)
        finding("vokkrender's model does not match the walk's records");
    Options o;
    o.size = 64;
    o.hidden = unsigned(Hide::legend);
    o.textures = "/nonexistent-fuzz-textures";
    try {
        const Scene scene = makeScene(model, o);
        const Canvas c = rasterize(scene);
        if (c.width() > 64 || c.height() > 64)
            finding("a picture larger than --size");
        char *svg = nullptr;
        size_t svgSize = 0;
        std::FILE *f = ::open_memstream(&svg, &svgSize);
        if (f == nullptr || !writeSvg(f, scene, again) || std::fclose(f) != 0)
            finding("the SVG could not be written to memory");
        XML_Parser parser = XML_ParserCreate(nullptr);
        if (parser == nullptr)
            finding("no XML parser");
        const bool wellFormed = XML_Parse(parser, svg, int(svgSize), 1) == XML_STATUS_OK;
        const std::string why =
            wellFormed ? ""
                       : std::string(XML_ErrorString(XML_GetErrorCode(parser))) + " at line " +
                             std::to_string(XML_GetCurrentLineNumber(parser));
        XML_ParserFree(parser);
        std::free(svg);
        if (!wellFormed)
            finding("the SVG is not well-formed XML: " + why);
    } catch (const PixelLimitError &) {
        finding("--size 64 ran into the pixel limit");
    }
    return 0;
}
