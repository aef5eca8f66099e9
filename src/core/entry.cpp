/*
 * Runs one conversion from start to end: reads the level, analyses it, writes the map to the sink
 * and hands back a result instead of an exception. Console lines and warnings pass through a small
 * adapter to the caller while the passes run. When origins are asked for, the writer's record list
 * is grouped by tile after the commit. The in-memory variant takes the same path with a byte
 * source and a sink of its own.
 */
#include "core/entry.h"

#include <algorithm>
#include <memory>
#include <new>

#include "analysis/textures.h"
#include "convert/writemap.h"
#include "level/reader.h"
#include "mapwriter/binary.h"

namespace zarn2vokk {

namespace {

// The passes' report, handed on to the caller's output.
class OutputReport final : public Report {
public:
    explicit OutputReport(const ConvertOutput &output) : out(output) {}
    void line(std::string_view text) override { out.line(text); }
    void warn(const Warning &w) override
    {
        // Calling an empty std::function throws, so the optional callback is tested first.
        if (out.warning)
            out.warning(w);
        out.line(warningLine(w));
    }

private:
    const ConvertOutput &out;
};

// Each tile's records and lines, from the records' origins.
void sortOrigins(const Level &L, MapOrigins &o)
{
    // A counting sort: count each tile's records, turn the counts into start positions, then place
    // the record indexes. Counts 2, 0, 1 give starts 0, 2, 2.
    o.tiles.assign(L.TILES.size(), {});
    for (const RecordOrigin &r : o.records)
        ++o.tiles[r.tile].records;
    uint32_t at = 0;
    for (TileOrigin &t : o.tiles) {
        t.firstRecord = at;
        at += t.records;
        // Reset to serve as the fill cursor; the placing loop counts it back up to the full
        // number.
        t.records = 0;
    }
    o.byTile.resize(o.records.size());
    for (uint32_t i = 0; i < o.records.size(); ++i) {
        TileOrigin &t = o.tiles[o.records[i].tile];
        o.byTile[t.firstRecord + t.records++] = i;
    }
    for (size_t i = 0; i < L.TILES.size(); ++i) {
        TileOrigin &t = o.tiles[i];
        const Tile &T = L.TILES[i];
        t.firstLine = L.tileLine(i);
        t.lastLine = t.firstLine + recordLineCount(T.T, T.S) - 1;
        if (t.records > 0)
            continue;
        // Every kind but these writes a record.
        if (T.T < 0 || T.T > ZARN_SUIT)
            t.leftOut = TileOrigin::LeftOut::unknownKind;
        else if (isTriggerKind(T.T) && (T.S == ZARN_CLOSEDOOR || T.S == ZARN_OPENDOOR))
            t.leftOut = TileOrigin::LeftOut::doorWithoutWalls;
        else
            t.leftOut = TileOrigin::LeftOut::unknownTrigger;
    }
}

}  // namespace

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
        ConvertResult result;
        if (options.origins)
            writer->origins = &result.origins.records;
        // Set before open(), so that a throw from open() itself also leads to abort().
        opened = true;
        map.open();
        WRITEMAP(L, *writer);
        map.commit();
        if (options.origins)
            sortOrigins(L, result.origins);
        return result;
    } catch (const RunError &e) {
        failure = e.failure;
    } catch (const std::bad_alloc &) {
        // This handler must stay ahead of the one for std::exception, its base class, which would
        // otherwise take the exception.
        failure = {Failure::Kind::outOfMemory, {}, 0, 0, {}};
    } catch (const std::exception &e) {
        // Nothing else should escape, but a message beats an abort.
        failure = {Failure::Kind::other, {}, 0, 0, e.what()};
    }
    if (opened)
        map.abort();
    return {false, failure, {}};
}

ConvertResult convertLevelBytes(std::string_view levelBytes, const TextureSizer &sizer,
                                const ConvertOptions &options, std::string &mapBytes,
                                const ConvertOutput &out)
{
    MemoryByteSource source(levelBytes);
    MemorySink sink;
    ConvertResult result = convertLevel(source, sizer, options, sink, out);
    mapBytes.clear();
    if (result.ok)
        mapBytes = std::move(sink.bytes());
    return result;
}

int32_t listedTextureNames(std::string_view countLine)
{
    int32_t count = 0;
    if (!parseIntLine(countLine, count) || count <= 1)
        return 0;
    // Capped first, then less one: a count of 5 gives 4 names, and one above the cap gives
    // maxTextureCount - 1.
    return std::min(count, maxTextureCount) - 1;
}

}  // namespace zarn2vokk
