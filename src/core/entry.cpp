#include "core/entry.h"

#include <memory>
#include <new>

#include "analysis/textures.h"
#include "common/quote.h"
#include "convert/writemap.h"
#include "level/reader.h"
#include "mapwriter/binary.h"

namespace {

// The passes' report, handed on to the caller's output.
class OutputReport final : public Report {
public:
    explicit OutputReport(const ConvertOutput &output) : out(output) {}
    void line(std::string_view text) override { out.line(text); }
    void warn(const Warning &w) override
    {
        if (out.warning)
            out.warning(w);
        out.line(warningLine(w));
    }

private:
    const ConvertOutput &out;
};

} // namespace

void PRINTTEXTURELIST(const Level &L, Report &R)
{
    for (size_t i = 1; i < L.TEXTURES.size(); ++i)
        R.line(shownBytes(shownTexturePath(L.TEXTURES[i])));
}

ConvertResult convertLevel(ByteSource &level, const TextureSizer &sizer,
                           const ConvertOptions &options, MapSink &map, const ConvertOutput &out)
{
    OutputReport report(out);
    bool opened = false;
    Failure failure;
    try {
        Level L = READMAP(level, options.levelName);
        if (options.listTextures) {
            PRINTTEXTURELIST(L, report);
            return {};
        }
        ANALYSE(L, sizer, report);
        // The writer holds 64 KiB: on the heap, for small stacks.
        const auto writer = std::make_unique<MapWriter>(map, options.mapName, report);
        opened = true;
        map.open();
        WRITEMAP(L, *writer);
        map.commit();
        return {};
    } catch (const RunError &e) {
        failure = e.failure;
    } catch (const std::bad_alloc &) {
        failure = {Failure::Kind::outOfMemory, {}, 0, 0, {}};
    } catch (const std::exception &e) {
        // Nothing else should escape, but a message beats an abort.
        failure = {Failure::Kind::other, {}, 0, 0, e.what()};
    }
    if (opened)
        map.abort();
    return {false, failure};
}

ConvertResult convertLevelBytes(std::string_view levelBytes, const TextureSizer &sizer,
                                const ConvertOptions &options, std::string &mapBytes,
                                const ConvertOutput &out)
{
    MemorySource source(levelBytes);
    MemorySink sink;
    ConvertResult result = convertLevel(source, sizer, options, sink, out);
    mapBytes.clear();
    if (result.ok)
        mapBytes = std::move(sink.bytes());
    return result;
}
