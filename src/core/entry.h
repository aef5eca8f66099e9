// The library entry: one level converted, with nothing but what it is given.
// The converter's main, zarnport and the browser page call it (zarncheck's
// checks take the reader and the analysis one by one instead); it touches
// no file, no image library and no global state: the level's bytes
// come from a ByteSource, texture sizes from the caller's sizer, the map
// goes to a MapSink and every console line to the caller.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/textures.h"
#include "analysis/warnings.h"
#include "common/failure.h"
#include "level/source.h"
#include "mapwriter/binary.h"
#include "mapwriter/sink.h"

namespace zarn2vokk {

struct ConvertOptions {
    std::string levelName = "FILE.qmt";  // how failures name the level
    std::string mapName = "MAP01";       // how failures name the map
    bool listTextures = false;           // the texture names as console lines, and no map
    bool origins = false;                // where each record comes from, in the result
};

// What became of each tile: the records written for it, or why none were.
struct TileOrigin {
    enum class LeftOut : uint8_t {
        no,                // it has records
        unknownKind,       // a kind that is none of the kinds
        unknownTrigger,    // a trigger subtype the conversion does not know
        doorWithoutWalls,  // a door trigger whose rectangle takes in no door wall
    } leftOut = LeftOut::no;
    int64_t firstLine = 0, lastLine = 0;    // its record in the level
    uint32_t firstRecord = 0, records = 0;  // its records: MapOrigins::byTile[first, first + n)
};

// Where each record of the map comes from, and what each tile became.
struct MapOrigins {
    std::vector<RecordOrigin> records;  // in the order written (panels, items, areas, triggers)
    std::vector<uint32_t> byTile;       // indexes into records, grouped by tile in tile order
    std::vector<TileOrigin> tiles;
};

struct ConvertOutput {
    // Each console line, without its line break, as the converter prints it
    // on standard output. Required.
    std::function<void(std::string_view)> line;
    // Each warning with its kind and values, just before its line. Optional.
    std::function<void(const Warning &)> warning;
};

struct ConvertResult {
    bool ok = true;
    Failure failure;     // when not ok; failureText(failure) is the message
    MapOrigins origins;  // when asked for and ok
};

// Reads the level from LEVEL, then lists its textures or measures them
// through SIZER, marks the doors and writes the map to MAP (MAP.open() once
// the level is read and analysed, MAP.commit() after the end block,
// MAP.abort() when a failure comes after open). Never throws: a failure is
// returned, with the console lines before it already given to OUT.
ConvertResult convertLevel(ByteSource &level, const TextureSizer &sizer,
                           const ConvertOptions &options, MapSink &map, const ConvertOutput &out);

// The same from bytes to bytes: MAPBYTES receives the whole map, or stays
// empty when the conversion fails.
ConvertResult convertLevelBytes(std::string_view levelBytes, const TextureSizer &sizer,
                                const ConvertOptions &options, std::string &mapBytes,
                                const ConvertOutput &out);

// For a tool that looks at a level's texture names before converting it
// (zarnport chooses the texture folder from them): the header's line that
// holds the texture count, and how many names follow it as the reader takes
// that line (the count less the built-in entry, at most what a map holds;
// 0 when the line is no count above 1).
constexpr int64_t textureCountLine = 7;
int32_t listedTextureNames(std::string_view countLine);

}  // namespace zarn2vokk
