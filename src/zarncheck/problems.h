// The findings of one level as data: each with its line, severity, code,
// the tile it concerns, the values its text is made from and the other lines
// it names. The text output and the JSON output (report.cpp) and the page
// are all made from them.
#pragma once
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "level/level.h"

namespace zarn2vokk {

// What a finding is about, stable across releases: its name (findingCodeName)
// is what scripts and the page match, never the wording of the message.
enum class FindingCode : uint16_t {
    readStopped,
    textureListCut,
    countTooHigh,
    countTooLow,
    headerLineMissing,
    headerLineExtra,
    endMarkRecords,
    endMarkBytes,
    noFinalBreak,
    recordLength,
    largeImage,
    textureEmptyName,
    textureNotLoaded,
    textureTooLarge,
    textureOutOfMemory,
    textureNotImage,
    textureTrailingBlank,
    textureElsewhere,
    textureCase,
    textTooLong,
    textureNameTooLong,
    noSuchTexture,
    unknownKind,
    levelSizeNotPositive,
    levelSizeTooLarge,
    builtinTexture,
    unknownTrigger,
    damagePress,
    outsideLevel,
    triggerSizeInPixels,
    pastLevelEdge,
    teleportOutside,
    noSpawn,
    duplicateWall,
    doorOpensNothing,
    damageZoneEmpty,
    targetEmpty,
    unmeantDoor,
    mapTooLarge,
    mapWriteFails,
    linesAfterRecords,
};

// "texture-case", "record-length", ...
std::string_view findingCodeName(FindingCode code);
// Every code, in the order above (for the documentation's test).
std::vector<FindingCode> allFindingCodes();

// A value a finding's text is made from: a number or a text (as the level
// or the file system gave it, not quoted).
struct FindingValue {
    std::string_view name;
    bool isText = false;
    int64_t number = 0;
    std::string_view text;
};
inline FindingValue numberValue(std::string_view name, int64_t v) { return {name, false, v, {}}; }
inline FindingValue textValue(std::string_view name, std::string_view v)
{
    return {name, true, 0, v};
}

// One finding as the list gives it back; its views live as long as the list.
struct Finding {
    int64_t line = 0;  // 0: the level as a whole
    bool isError = false;
    FindingCode code = FindingCode::readStopped;
    int64_t tile = -1;                                // the tile it concerns, or -1
    int64_t recordFirstLine = 0, recordLastLine = 0;  // that tile's record
    std::string_view message;                         // as printed after "error: " or "warning: "
    std::vector<FindingValue> values;
    std::vector<int64_t> related;  // other lines the message names
};

// A level can have a problem on most of its million lines: each one is kept
// as 16 bytes plus its text and values in shared buffers, not as objects of
// its own.
class ProblemList {
public:
    using Values = std::initializer_list<FindingValue>;
    using Lines = std::vector<int64_t>;
    void error(int64_t line, FindingCode code, std::string_view message, Values values = {},
               const Lines &related = {});
    void warning(int64_t line, FindingCode code, std::string_view message, Values values = {},
                 const Lines &related = {});
    // A problem about tile TILE of L, at the line where its record starts.
    void tileWarning(const Level &L, size_t tile, FindingCode code, std::string_view message,
                     Values values = {}, const Lines &related = {});
    void tileError(const Level &L, size_t tile, FindingCode code, std::string_view message,
                   Values values = {}, const Lines &related = {});

    // A problem about tile TILE of a reading of the lines other than the
    // reader's, whose record is LINES lines from FIRST.
    void recordFinding(bool isError, int64_t line, int64_t tile, int64_t first, int32_t lines,
                       FindingCode code, std::string_view message, Values values = {},
                       const Lines &related = {});
    // From the reader's tile FROM on (each pair, in order), the tiles are
    // numbered as tile + OFFSET: those of the reading that lines up.
    void renumberTiles(std::vector<std::pair<size_t, int64_t>> offsets)
    {
        renumber = std::move(offsets);
    }
    // A finding of another list, as it is.
    void take(const Finding &f);
    // Leaves out the findings DROP is true for.
    void dropIf(const std::function<bool(int64_t line, FindingCode code)> &drop);

    // An error inside tile TILE's record whose message names the tile itself.
    void errorInTile(const Level &L, size_t tile, int64_t line, FindingCode code,
                     std::string_view message, Values values = {});

    size_t errors() const { return errorCount; }
    size_t warnings() const { return items.size() - errorCount; }

    // Each finding in the order they are listed: by line, the whole-level
    // ones last, in the order found within a line.
    void forEach(const std::function<void(const Finding &)> &each) const;

private:
    struct Item {
        int64_t line;    // 0: the level as a whole
        uint32_t chunk;  // the chunk of texts that holds the finding, and errorBit for an error
        uint32_t at;     // where it starts there
    };
    static constexpr uint32_t errorBit = uint32_t(1) << 31;
    // A tile of another reading than the reader's: its number and record.
    struct Given {
        int64_t tile, first;
        int32_t lines;
    };
    void add(int64_t line, bool isError, FindingCode code, const Level *L, size_t tile,
             std::string_view message, Values values, const Lines &related, bool named = false,
             const Given *given = nullptr)
    {
        add(line, isError, code, L, tile, message, values.begin(), values.size(), related, named,
            given);
    }
    void add(int64_t line, bool isError, FindingCode code, const Level *L, size_t tile,
             std::string_view message, const FindingValue *values, size_t valueCount,
             const Lines &related, bool named, const Given *given);
    // Each chunk is filled up to its first size and never grows, so the
    // texts are never copied to a larger buffer (which would hold both).
    static constexpr size_t chunkSize = size_t(1) << 20;
    std::string &room(size_t bytes);
    int64_t shownTile(size_t tile) const;
    std::vector<Item> items;
    std::vector<std::string> texts;
    std::vector<std::pair<size_t, int64_t>> renumber;
    size_t errorCount = 0;
};

// "1 error", "2 errors".
std::string counted(size_t n, const char *singular, const char *plural);

}  // namespace zarn2vokk
