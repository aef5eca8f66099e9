// The checks of one level, by family, and what they share. checkLevel
// (checklevel.cpp) reads the level and runs them from a table, in the
// order their problems are listed for a line.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "analysis/warnings.h"
#include "image/imageheader.h"
#include "level/level.h"
#include "level/reader.h"
#include "zarncheck/folders.h"
#include "zarncheck/levelbytes.h"
#include "zarncheck/options.h"
#include "zarncheck/problems.h"

namespace zarn2vokk {

// A texture whose size was taken from its header rather than decoded.
struct LargeImage {
    std::string path;
    ImageSize size;
};

// Everything the checks of one level read and write.
struct LevelCheck {
    LevelCheck(const std::string &levelPath, const CheckOptions &opts)
        : path(levelPath), options(opts)
    {
    }
    const std::string &path;  // the level, as the user named it
    const CheckOptions &options;
    std::string folder;  // the level's folder as named, and absolute
    std::string folderAbs;
    Level level;
    ReadReport read;
    bool readWhole = false;         // the reader got to the end of the file
    bool listRead = false;          // the texture list was read whole
    bool brokenTail = false;        // what follows the last record is no record
    std::vector<Warning> warnings;  // the analysis' warnings, taken instead of printed
    std::vector<LargeImage> largeImages;
    // When the count is too high: the first entry whose "name" is a tile's
    // line. Those are not named again as textures that do not load.
    int64_t namesAreTileLinesFrom = INT64_MAX;
    bool countAdvised = false;  // another texture count was named
    int64_t countNamed = -1;    // that count
    // The lines, from-to, read out of step before a record whose line count
    // is off was named: what the tiles read there show follows from it.
    std::vector<std::pair<int64_t, int64_t>> explained;
    // The level's bytes with a header line added or left out, when that
    // reads the header and the texture list: the records are checked on
    // them too. Their lines are LINESHIFT from the file's.
    std::optional<std::string> headerRepaired;
    int64_t headerShift = 0;
    int64_t lineShift = 0;  // the file's line of a line of the bytes checked
    // The texture count with which the records are read on, when the one
    // given stops the reader on its names (-1: none; then as given).
    int64_t countRepaired = -1;
    FolderCache folders;
    ProblemList problems;

    // The level file's bytes, opened on first use; null when it is no
    // regular file. The checks that try other readings run on them.
    const LevelBytes *levelBytes();
    // Takes the level file's bytes from a caller that has read them already.
    void giveLevelBytes(std::string given)
    {
        bytes = std::make_unique<LevelBytes>(std::move(given));
        bytesTried = true;
    }
    bool bytesGiven() const { return bytesTried && bytes != nullptr; }

private:
    std::unique_ptr<LevelBytes> bytes;
    bool bytesTried = false;
};

// Header lines: name, description, width, height, music, sky, texture count;
// texture entry I (from 1) is named on line 7 + I.
constexpr int64_t widthLine = 3, heightLine = 4, countLine = 7;
inline int64_t textureLine(size_t i) { return countLine + int64_t(i); }

// A texture path in a message: as it is, unless it is empty or holds bytes
// that cannot be seen; those are quoted and escaped as the converter quotes
// a level's line.
std::string quotedPath(const std::string &path);

// The families. Each adds its problems to C.problems.
void checkTextureList(LevelCheck &c);   // the file's end inside the list, the count (read.cpp)
void checkTextureCount(LevelCheck &c);  // a count that would line the tiles up (read.cpp)
void checkHeaderLines(LevelCheck &c);   // a header line missing or one too many (read.cpp)
void checkFileEnd(LevelCheck &c);       // what Ctrl-Z leaves out, no final line break (read.cpp)
void checkRecordAlignment(
    LevelCheck &c);                      // a record with a line too many or too few (alignment.cpp)
void measureTextures(LevelCheck &c);     // the analysis, its warnings taken (textures.cpp)
void checkLargeImages(LevelCheck &c);    // textures.cpp
void checkTextureImages(LevelCheck &c);  // why a texture did not load (textures.cpp)
void checkTextLengths(LevelCheck &c);    // texts cut to their field (textures.cpp)
void checkTiles(LevelCheck &c);          // each tile, the level's size, spawn points (tiles.cpp)
// Doors that move no wall, empty targets, walls made doors by no door
// trigger, and then whether the map fits (doors.cpp).
void checkDoors(LevelCheck &c);
void checkDuplicateWalls(LevelCheck &c);  // tiles.cpp
// What the writer would stop on, with the door walls checkDoors indexed
// (mapfits.cpp): a second index would raise the check's peak memory.
class DoorWalls;
void checkMapFits(LevelCheck &c, const DoorWalls &doors);

}  // namespace zarn2vokk
