#include "zarncheck/checklevel.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <utility>

#include "common/failure.h"
#include "common/paths.h"
#include "common/quote.h"
#include "files/levelfile.h"
#include "level/source.h"
#include "zarncheck/checks.h"
#include "zarncheck/records.h"

namespace {

std::string absoluteFolder(const std::string &folder)
{
    char *real = ::realpath(folder.c_str(), nullptr);
    if (real == nullptr)
        return folder;
    std::string r = real;
    std::free(real);
    return r;
}

// Reads the level as the converter would, measuring a record that fails.
// False when the file cannot be read at all (the reason is on standard error).
bool readLevel(LevelCheck &c)
{
    ReadOptions options;
    options.measureFailedRecord = true;
    try {
        if (c.bytesGiven()) {
            const LevelBytes &bytes = *c.levelBytes();
            SplicedSource source(bytes, {{0, bytes.size(), {}}});
            READMAP(source, c.path, c.level, options, &c.read);
        } else {
            LevelFile file(c.path);
            READMAP(file, c.path, c.level, options, &c.read);
        }
        c.readWhole = true;
    } catch (const RunError &e) {
        if (e.failure.kind != Failure::Kind::levelLine) {
            std::fprintf(stderr, "zarncheck: %s\n", e.what());
            return false;
        }
        const ReadReport &r = c.read;
        std::string text = r.failText;
        // Lines after the last complete record too few to be a record (the
        // shortest has four), whichever of them the reader stopped on.
        const int64_t rest = r.restLines > 0 ? r.restLines : r.recordLines;
        const bool junk = !r.restBlank && !r.failAtEnd && rest > 0 && rest < 4;
        if (junk)
            text += rest == 1 ? "; this line after the last complete tile record is not a tile "
                                "record: remove it"
                              : "; these " + std::to_string(rest) +
                                    " lines after the last complete tile record are not a tile "
                                    "record: remove them";
        c.problems.error(r.failLine, text);
    }
    const ReadReport &r = c.read;
    const int64_t count = int64_t(c.level.TEXTURES.size());
    const int64_t listEnd = countLine + std::max<int64_t>(count - 1, 0);
    c.listRead = c.readWhole || r.failLine > listEnd;
    c.brokenTail = !c.readWhole && ((r.restLines > 0 && (r.restBlank || r.restLines < 4)) ||
                                    (r.recordLines > 0 && r.recordLines < 4 && !r.failAtEnd));
    return true;
}

bool always(const LevelCheck &) { return true; }
bool whenListRead(const LevelCheck &c) { return c.listRead; }
bool whenReadWhole(const LevelCheck &c) { return c.readWhole; }

// The checks in the order their problems are listed for one line.
struct Step {
    bool (*applies)(const LevelCheck &);
    void (*run)(LevelCheck &);
};
constexpr Step steps[] = {
    {always, checkTextureList},
    {always, checkTextureCount},
    {always, checkHeaderLines},
    {always, checkFileEnd},
    {always, checkRecordAlignment},
    {whenListRead, measureTextures},
    {whenListRead, checkLargeImages},
    {whenListRead, checkTextureImages},
    {whenListRead, checkTextLengths},
    {whenReadWhole, checkTiles},
    {whenReadWhole, checkDoors},
    {whenReadWhole, checkDuplicateWalls},
    {whenReadWhole, checkMapFits},
};

} // namespace

const LevelBytes *LevelCheck::levelBytes()
{
    if (!bytesTried) {
        bytesTried = true;
        bytes = LevelBytes::open(path);
    }
    return bytes.get();
}

namespace {

int check(LevelCheck &c)
{
    const std::string &level = c.path;
    const CheckOptions &options = c.options;
    c.folder = dirName(level);
    c.folderAbs = absoluteFolder(c.folder);
    try {
        if (!readLevel(c))
            return 2;
        for (const Step &step : steps)
            if (step.applies(c))
                step.run(c);
    } catch (const RunError &e) {
        std::fprintf(stderr, "zarncheck: %s\n", e.what());
        return 2;
    } catch (const std::bad_alloc &) {
        std::fprintf(stderr, "zarncheck: %s: out of memory\n", shownBytes(level).c_str());
        return 2;
    }
    size_t tiles = c.level.TILES.size();
    if (!c.readWhole && tiles > 0)
        --tiles;  // the record the reader stopped in
    const size_t doors =
        c.readWhole ? size_t(std::count_if(c.level.TILES.begin(), c.level.TILES.end(),
                                           [](const Tile &t) { return t.DOOR; }))
                    : 0;

    c.problems.print(level, stdout);
    // One fixed form, plural nouns even for 1, so that scripts can match it.
    // A level the reader stopped in has no door count to give: the doors
    // are marked only once the whole level is read.
    const size_t textures = c.level.TEXTURES.empty() ? 0 : c.level.TEXTURES.size() - 1;
    if (options.quiet) {
    } else if (c.readWhole) {
        std::printf("%s: %zu errors, %zu warnings; %zu tiles, %zu textures, %zu doors\n",
                    shownBytes(level).c_str(), c.problems.errors(), c.problems.warnings(), tiles, textures,
                    doors);
    } else {
        std::printf("%s: %zu errors, %zu warnings; not read to its end (the reader stops at "
                    "line %lld): %zu tiles, %zu textures before it\n",
                    shownBytes(level).c_str(), c.problems.errors(), c.problems.warnings(),
                    static_cast<long long>(c.read.failLine), tiles, textures);
    }
    return c.problems.errors() + c.problems.warnings() > 0 ? 1 : 0;
}

} // namespace

int checkLevel(const std::string &level, const CheckOptions &options)
{
    LevelCheck c(level, options);
    return check(c);
}

int checkLevel(const std::string &level, const CheckOptions &options, std::string bytes)
{
    LevelCheck c(level, options);
    c.giveLevelBytes(std::move(bytes));
    return check(c);
}
