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
#include "zarncheck/report.h"

namespace zarn2vokk {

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
// False when the file cannot be read at all (the reason is in FAILURES).
bool readLevel(LevelCheck &c, std::vector<std::string> &failures)
{
    ReadOptions options;
    options.measureFailedRecord = true;
    options.textureCountOverride = c.countRepaired;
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
            failures.emplace_back(e.what());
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
        const Level &L = c.level;
        const ProblemList::Values values = {numberValue("lines", junk ? rest : 0)};
        if (!L.TILES.empty() && L.tileLines.size() == L.TILES.size() &&
            r.failLine >= L.tileLines.back())
            c.problems.errorInTile(L, L.TILES.size() - 1, r.failLine, FindingCode::readStopped,
                                   text, values);
        else
            c.problems.error(r.failLine, FindingCode::readStopped, text, values);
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
    {always, checkTextureList},       {always, checkTextureCount},
    {always, checkHeaderLines},       {always, checkFileEnd},
    {always, checkRecordAlignment},   {whenListRead, measureTextures},
    {whenListRead, checkLargeImages}, {whenListRead, checkTextureImages},
    {whenListRead, checkTextLengths}, {whenReadWhole, checkTiles},
    {whenReadWhole, checkDoors},      {whenReadWhole, checkDuplicateWalls},
};

// With a header line added or left out, or another texture count, the
// header and the names read: the records checked so too, for mistakes of
// their own, named at the file's lines.
void checkAfterHeader(LevelCheck &c)
{
    if (!c.headerRepaired && c.countRepaired < 0)
        return;
    LevelCheck after(c.path, c.options);
    if (c.headerRepaired) {
        after.giveLevelBytes(std::move(*c.headerRepaired));
        after.lineShift = c.headerShift;
    } else {
        // The same bytes, read with the count that reads the names.
        const LevelBytes *bytes = c.levelBytes();
        if (bytes == nullptr)
            return;
        std::string all(size_t(bytes->size()), '\0');
        all.resize(bytes->read(0, reinterpret_cast<unsigned char *>(all.data()), all.size()));
        after.giveLevelBytes(std::move(all));
        after.countRepaired = c.countRepaired;
        after.countAdvised = true;
    }
    std::vector<std::string> ignored;
    if (!readLevel(after, ignored))
        return;
    checkRecordAlignment(after);
    after.problems.forEach([&c](const Finding &f) {
        if (f.code == FindingCode::recordLength || f.code == FindingCode::linesAfterRecords ||
            f.code == FindingCode::countTooHigh)
            c.problems.take(f);
    });
}

// The findings about tiles read out of step that a record named as out of
// step explains: the kinds, textures and places such lines make up.
void dropExplained(LevelCheck &c)
{
    if (c.explained.empty())
        return;
    std::sort(c.explained.begin(), c.explained.end());
    c.problems.dropIf([&c](int64_t line, FindingCode code) {
        switch (code) {
        case FindingCode::noSuchTexture:
        case FindingCode::unknownKind:
        case FindingCode::builtinTexture:
        case FindingCode::unknownTrigger:
        case FindingCode::damagePress:
        case FindingCode::outsideLevel:
        case FindingCode::triggerSizeInPixels:
        case FindingCode::pastLevelEdge:
        case FindingCode::teleportOutside:
        case FindingCode::duplicateWall:
        case FindingCode::doorOpensNothing:
        case FindingCode::damageZoneEmpty:
        case FindingCode::targetEmpty:
        case FindingCode::unmeantDoor: break;
        default: return false;
        }
        for (const auto &[from, to] : c.explained)
            if (line >= from && line < to)
                return true;
        return false;
    });
}

}  // namespace

const LevelBytes *LevelCheck::levelBytes()
{
    if (!bytesTried) {
        bytesTried = true;
        bytes = LevelBytes::open(path);
    }
    return bytes.get();
}

namespace {

void check(LevelCheck &c, CheckOutcome &out)
{
    const std::string &level = c.path;
    c.folder = dirName(level);
    c.folderAbs = absoluteFolder(c.folder);
    try {
        if (!readLevel(c, out.failures))
            return;
        for (const Step &step : steps)
            if (step.applies(c))
                step.run(c);
        checkAfterHeader(c);
        dropExplained(c);
    } catch (const RunError &e) {
        out.failures.emplace_back(e.what());
        return;
    } catch (const std::bad_alloc &) {
        out.failures.push_back(shownBytes(level) + ": out of memory");
        return;
    }
    CheckSummary &s = out.summary;
    s.tiles = c.level.TILES.size();
    if (!c.readWhole && s.tiles > 0)
        --s.tiles;  // the record the reader stopped in
    // A level the reader stopped in has no door count to give: the doors
    // are marked only once the whole level is read.
    s.doors = c.readWhole ? size_t(std::count_if(c.level.TILES.begin(), c.level.TILES.end(),
                                                 [](const Tile &t) { return t.DOOR; }))
                          : 0;
    s.textures = c.level.TEXTURES.empty() ? 0 : c.level.TEXTURES.size() - 1;
    s.readWhole = c.readWhole;
    s.stopLine = c.readWhole ? 0 : c.read.failLine;
    s.errors = c.problems.errors();
    s.warnings = c.problems.warnings();
    out.problems = std::move(c.problems);
    out.status = s.errors + s.warnings > 0 ? 1 : 0;
}

}  // namespace

CheckOutcome runCheck(const std::string &level, const CheckOptions &options,
                      std::optional<std::string> bytes)
{
    CheckOutcome out;
    LevelCheck c(level, options);
    if (bytes)
        c.giveLevelBytes(std::move(*bytes));
    check(c, out);
    return out;
}

int checkLevel(const std::string &level, const CheckOptions &options)
{
    const CheckOutcome out = runCheck(level, options);
    for (const std::string &f : out.failures)
        std::fprintf(stderr, "zarncheck: %s\n", f.c_str());
    if (options.format == CheckOptions::Format::json)
        printJson(level, out, stdout);
    else if (out.status != 2)
        printText(level, out, options.quiet, stdout);
    return out.status;
}

}  // namespace zarn2vokk
