// The checks of the file as the reader saw it: the texture list and its
// count, and what lies past the reader's end.
#include <algorithm>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/failure.h"
#include "common/quote.h"
#include "files/levelfile.h"
#include "zarncheck/checks.h"
#include "zarncheck/records.h"

namespace zarn2vokk {

namespace {

// A reading of the level's bytes with another texture count, in this
// process.
struct CountTrial {
    bool whole = false;  // the whole file read as tile records
    Level level;
    ReadReport report;
};

// The level read again from PIECES of BYTES with OPTIONS.
CountTrial readTrial(const LevelBytes &bytes, std::vector<SplicedSource::Piece> pieces,
                     const std::string &path, const ReadOptions &options)
{
    CountTrial t;
    try {
        SplicedSource source(bytes, std::move(pieces));
        READMAP(source, path, t.level, options, &t.report);
        t.whole = t.report.namesMissing == 0;
    } catch (const RunError &) {
    }
    return t;
}

CountTrial readWithCount(const LevelBytes &bytes, const std::string &path, int64_t count)
{
    if (count < 0 || count > maxTextureCount)
        return {};
    ReadOptions options;
    options.textureCountOverride = count;
    return readTrial(bytes, {{0, bytes.size(), {}}}, path, options);
}

// How many tiles of a reading look out of step.
size_t outOfStep(const Level &L)
{
    size_t n = 0;
    for (const Tile &t : L.TILES)
        n += looksOutOfStep(L, t, L.fields(t)) ? 1 : 0;
    return n;
}

std::vector<Record> recordsOf(const Level &L)
{
    std::vector<Record> r;
    r.reserve(L.TILES.size());
    for (size_t i = 0; i < L.TILES.size(); ++i)
        r.push_back(recordOf(L, i));
    return r;
}

// Most texture names a count may be short of, and most plain integers at the
// end of the list tried as a tile's lines: each try reads the level again.
constexpr int64_t mostMissingNames = 8, mostIntegerNames = 8;

}  // namespace

void checkTextureList(LevelCheck &c)
{
    const int64_t count = int64_t(c.level.TEXTURES.size());
    const int64_t missing = c.read.namesMissing;
    if (!c.readWhole || missing == 0)
        return;
    const int64_t listEnd = countLine + std::max<int64_t>(count - 1, 0);
    c.problems.error(
        listEnd - missing + 1, FindingCode::textureListCut,
        "the file ends inside the texture list: the texture count " + std::to_string(count) +
            " calls for " + counted(size_t(count - 1), "name", "names") + ", the file holds " +
            std::to_string(count - 1 - missing) +
            ", and the level has no tiles (the converter also warns that " +
            (missing == 1 ? std::string("the missing texture is")
                          : "the " + std::to_string(missing) + " missing textures are") +
            " not loaded)",
        {numberValue("count", count), numberValue("names", count - 1 - missing),
         numberValue("missing", missing)});
}

// The texture count, when the file's tile records would line up with
// another one: integers at the end of the texture list that are really the
// first tile's lines, or names that the count left out. The trials read the
// level's bytes again: only those of a regular file can be had.
void checkTextureCount(LevelCheck &c)
{
    if (!c.listRead || c.brokenTail)
        return;
    const std::vector<Texture> &textures = c.level.TEXTURES;
    const int64_t count = int64_t(textures.size());
    if (count >= 2 && c.read.namesMissing == 0) {
        std::vector<std::string> integers;
        for (size_t i = textures.size() - 1; i >= 1 && int64_t(integers.size()) < mostIntegerNames;
             --i) {
            int32_t v = 0;
            // A name too long for a path is no plain integer either.
            if (textures[i].nameBytes >= 0 || !parseIntLine(textures[i].NAME, v))
                break;
            integers.insert(integers.begin(), quoteBytes(textures[i].NAME));
        }
        // From the given count outward, the count with which the records
        // look out of step least, a plain integer left as a name counting
        // as one such record: lines of a record read as names leave the
        // rest of its lines as names too.
        const LevelBytes *bytes = integers.empty() ? nullptr : c.levelBytes();
        // A count that makes more records look out of step than the given
        // one is no better.
        const size_t asGiven = c.readWhole ? outOfStep(c.level) : SIZE_MAX;
        // Of those, the one whose records read in step longest from the
        // first: a later mistake of a record puts those after it out of
        // step whatever the count, and a count one off may by chance line
        // up with the lines after it.
        size_t best = 0, bestSigns = SIZE_MAX, bestLead = 0;
        CountTrial chosen;
        for (size_t j = 1; bytes != nullptr && j <= integers.size(); ++j) {
            CountTrial t = readWithCount(*bytes, c.path, count - int64_t(j));
            // A level the reader stops in may stop as early with the count
            // that is right, for a mistake further on.
            if (!t.whole && c.readWhole)
                continue;
            const size_t odd = outOfStep(t.level);
            const size_t signs = odd + (integers.size() - j);
            size_t lead = 0;
            while (
                lead < t.level.TILES.size() &&
                !looksOutOfStep(t.level, t.level.TILES[lead], t.level.fields(t.level.TILES[lead])))
                ++lead;
            if (odd <= asGiven &&
                (best == 0 || lead > bestLead || (lead == bestLead && signs < bestSigns))) {
                best = j;
                bestSigns = signs;
                bestLead = lead;
                chosen = std::move(t);
            }
        }
        if (best > 0) {
            const size_t j = best;
            std::string names;
            for (size_t k = integers.size() - j; k < integers.size(); ++k)
                names += (names.empty() ? "" : ", ") + integers[k];
            c.namesAreTileLinesFrom = count - int64_t(j);
            c.countAdvised = true;
            c.countNamed = count - int64_t(j);
            std::string text = "the texture count " + std::to_string(count) + " may be too high: " +
                               (j == 1 ? "the last texture name, " + names + ", is a plain integer"
                                       : "the last " + std::to_string(j) + " texture names, " +
                                             names + ", are plain integers") +
                               ", and with a count of " + std::to_string(count - int64_t(j)) +
                               " the tile records line up";
            // What the map gets from the count as it is, against the other.
            const ReadingChange change =
                c.readWhole ? compareReadings(recordsOf(c.level), recordsOf(chosen.level))
                            : ReadingChange{};
            // Listed among the errors whenever the map would differ or the
            // reader stops (there is no map then); a warning only when
            // the level reads whole and means the same either way.
            const FindingValue values[] = {numberValue("count", count),
                                           numberValue("integers", int64_t(j)),
                                           numberValue("better", count - int64_t(j)),
                                           numberValue("lost", int64_t(change.lost)),
                                           numberValue("invented", int64_t(change.invented))};
            if (!c.readWhole) {
                c.problems.error(countLine, FindingCode::countTooHigh, text,
                                 {values[0], values[1], values[2]},
                                 {textureLine(size_t(count) - j), textureLine(size_t(count) - 1)});
            } else if (change.lost + change.invented == 0) {
                c.problems.warning(
                    countLine, FindingCode::countTooHigh, text, {values[0], values[1], values[2]},
                    {textureLine(size_t(count) - j), textureLine(size_t(count) - 1)});
            } else {
                text += "; read with " + std::to_string(count) + ", " +
                        counted(change.lost, "tile is", "tiles are") + " lost and " +
                        std::to_string(change.invented) + " invented" +
                        notableAmong(change.exits, change.doors, change.spawns, "among the lost");
                c.problems.error(countLine, FindingCode::countTooHigh, text,
                                 {values[0], values[1], values[2], values[3], values[4]},
                                 {textureLine(size_t(count) - j), textureLine(size_t(count) - 1)});
            }
            return;
        }
    }
    // A count too low leaves names where the first tile's kind should be: the
    // reader stops on that line, and it is no integer. A file that simply
    // ends (cut short) needs no other count.
    if (c.readWhole || c.read.failAtEnd || c.level.tileLines.empty() ||
        c.read.failLine != c.level.tileLines[0])
        return;
    const LevelBytes *bytes = c.levelBytes();
    if (bytes == nullptr)
        return;
    const int64_t base = std::max<int64_t>(count, 1);
    // Read whole first; then reading on into the records (which may have
    // mistakes of their own, checked with that count).
    for (int64_t trial = 1; trial <= 2 * mostMissingNames; ++trial) {
        const bool intoRecords = trial > mostMissingNames;
        const int64_t fits = base + (intoRecords ? trial - mostMissingNames : trial);
        const CountTrial t = readWithCount(*bytes, c.path, fits);
        bool names = intoRecords ? t.level.TILES.size() >= 2 : t.whole;
        for (int64_t i = base; names && i < fits; ++i) {
            int32_t v = 0;
            names = t.level.TEXTURES[size_t(i)].nameBytes >= 0 ||
                    !parseIntLine(t.level.TEXTURES[size_t(i)].NAME, v);
        }
        if (!names)
            continue;
        // The records are checked with that count too: read whole, they may
        // still be out of step between two mistakes.
        c.countAdvised = true;
        c.countRepaired = fits;
        const int64_t first = countLine + base, last = countLine + fits - 1;
        c.problems.warning(
            countLine, FindingCode::countTooLow,
            "the texture count " + std::to_string(count) + " may be too low: with a count of " +
                std::to_string(fits) +
                (first == last ? ", line " + std::to_string(last) + " is the last texture name"
                               : ", lines " + std::to_string(first) + " to " +
                                     std::to_string(last) + " are the last texture names") +
                " and the tile records line up",
            {numberValue("count", count), numberValue("better", fits)}, {first, last});
        return;
    }
}

// The records a Ctrl-Z leaves out: what follows it, read as records from
// the mark on (or from one of the next few lines, when the mark stands
// inside a record), when all of it reads as records.
size_t recordsAfterMark(const Level &L, const LevelBytes &bytes, uint64_t from,
                        ReadingChange &notable)
{
    constexpr int64_t mostSkipped = 9;
    for (int64_t skip = 0; skip <= mostSkipped; ++skip) {
        LineCursor cur(bytes, from, bytes.size());
        if (skip > 0 && !cur.skipTo(1 + skip))
            break;
        std::vector<Record> found;
        Record r;
        bool clean = true;
        while (clean && !cur.atEnd()) {
            clean = readRecord(cur, r) && !looksOutOfStep(L, r.tile, r.fields);
            found.push_back(r);
        }
        if (clean && !found.empty()) {
            notable = compareReadings({}, found);
            return found.size();
        }
    }
    return 0;
}

// What is left of the file that the reader never looks at.
void checkFileEnd(LevelCheck &c)
{
    if (c.read.ctrlZOffset >= 0) {
        const LevelBytes *bytes = c.levelBytes();
        const uint64_t from = uint64_t(c.read.ctrlZOffset) + 1;
        if (bytes == nullptr || bytes->size() <= from)
            return;
        const uint64_t rest = bytes->size() - from;
        ReadingChange notable;
        const size_t records = c.listRead ? recordsAfterMark(c.level, *bytes, from, notable) : 0;
        if (records > 0)
            c.problems.error(
                c.read.ctrlZLine, FindingCode::endMarkRecords,
                "the end-of-file mark (byte 26) ends the level here, and the " +
                    counted(records, "tile record", "tile records") + " after it " +
                    (records == 1 ? "is" : "are") + " not in the map" +
                    notableAmong(notable.exits, notable.doors, notable.spawns, "among them") +
                    ": remove the mark",
                {numberValue("records", int64_t(records))});
        else
            c.problems.warning(c.read.ctrlZLine, FindingCode::endMarkBytes,
                               counted(size_t(rest), "byte", "bytes") +
                                   " after the end-of-file mark (byte 26) " +
                                   (rest == 1 ? "is" : "are") + " ignored",
                               {numberValue("bytes", int64_t(rest))});
        return;
    }
    if (!c.readWhole)
        return;
    const auto noBreak = [&c] {
        c.problems.warning(c.read.lines, FindingCode::noFinalBreak,
                           "the last line has no line break: if the file was cut short, "
                           "its value may be incomplete");
    };
    // Bytes given by the caller (the page's edited level) are the level, not the file.
    if (c.bytesGiven()) {
        const LevelBytes &bytes = *c.levelBytes();
        unsigned char last = '\n';
        if (bytes.size() > 0 && bytes.read(bytes.size() - 1, &last, 1) == 1 && last != '\n' &&
            last != '\r')
            noBreak();
        return;
    }
    struct stat st;
    // Not blocking: a FIFO given as the level has no writer any more.
    const int fd = ::open(c.path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
        char last = '\n';
        if (::pread(fd, &last, 1, st.st_size - 1) == 1 && last != '\n' && last != '\r')
            noBreak();
    }
    ::close(fd);
}

namespace {

// The bytes of PIECES, for the records to be checked on (SHIFT: the file's
// line of each of their lines after the header, less its own).
void keepRepaired(LevelCheck &c, const LevelBytes &bytes,
                  const std::vector<SplicedSource::Piece> &pieces, int64_t shift)
{
    std::string all;
    for (const SplicedSource::Piece &p : pieces) {
        if (!p.own.empty()) {
            all += p.own;
            continue;
        }
        std::vector<unsigned char> buf(LevelBytes::blockSize);
        for (uint64_t at = p.from; at < p.to;) {
            const size_t n =
                bytes.read(at, buf.data(), size_t(std::min<uint64_t>(buf.size(), p.to - at)));
            if (n == 0)
                break;
            all.append(reinterpret_cast<const char *>(buf.data()), n);
            at += n;
        }
    }
    c.headerRepaired = std::move(all);
    c.headerShift = shift;
}

}  // namespace

// A header line missing or one too many shifts the header: the reader then
// stops on the width, the height or the texture count. Each line is tried
// added or left out in turn; the last place that makes the level read whole
// is named.
void checkHeaderLines(LevelCheck &c)
{
    const int64_t at = c.read.failLine;
    if (c.readWhole || (at != widthLine && at != heightLine && at != countLine))
        return;
    const LevelBytes *bytes = c.levelBytes();
    if (bytes == nullptr)
        return;
    std::vector<uint64_t> starts;  // where lines 1 to 8 start
    LineCursor cur(*bytes, 0, bytes->size());
    for (int64_t line = 1; line <= countLine + 1; ++line) {
        starts.push_back(cur.offset());
        cur.next();
    }
    const uint64_t end = bytes->size();
    // How odd the header a trial reads looks (a plain integer as a name,
    // a description, a music or a sky), when it reads whole and none out of
    // step; or, PASTHEADER, when it reads the header and the texture list
    // at least (the records may have mistakes of their own); else -1.
    auto reads = [&c, bytes](std::vector<SplicedSource::Piece> pieces, bool pastHeader) {
        const CountTrial t = readTrial(*bytes, std::move(pieces), c.path, {});
        if (pastHeader ? t.level.TILES.empty() : !(t.whole && outOfStep(t.level) == 0))
            return -1;
        int odd = 0;
        for (const std::string *text :
             {&t.level.NAME, &t.level.DESC, &t.level.MUSIC, &t.level.SKY}) {
            int32_t v = 0;
            odd += parseIntLine(*text, v) ? 1 : 0;
        }
        return odd;
    };
    const char *const header = "; the header's seven lines are the name, the description, the "
                               "width, the height, the music, the sky and the texture count";
    struct Trial {
        int64_t line = 0;
        bool missing = false;
        std::vector<SplicedSource::Piece> pieces;
    };
    std::vector<Trial> trials;
    // An empty line added before lines 7 to 1, then a number where the
    // width or the height is missing; then each line left out.
    for (int64_t trial = 2 * countLine; trial >= 1; --trial) {
        const int64_t line = trial > countLine ? trial - countLine : trial;
        const bool number = trial <= countLine;
        if (number && line != widthLine && line != heightLine)
            continue;
        const uint64_t from = starts[size_t(line - 1)];
        // CR LF ends a line after whatever break the line before has (a
        // lone LF after a lone CR would join it).
        trials.push_back(
            {line, true, {{0, from, {}}, {0, 0, number ? "1\r\n" : "\r\n"}, {from, end, {}}}});
    }
    for (int64_t line = countLine; line >= 1; --line) {
        const uint64_t from = starts[size_t(line - 1)], to = starts[size_t(line)];
        if (to > from)
            trials.push_back({line, false, {{0, from, {}}, {to, end, {}}}});
    }
    for (const bool pastHeader : {false, true}) {
        // The first of the trials whose header looks least odd.
        const Trial *chosen = nullptr;
        int least = INT_MAX;
        for (const Trial &t : trials) {
            const int odd = reads(t.pieces, pastHeader);
            if (odd >= 0 && odd < least) {
                least = odd;
                chosen = &t;
            }
        }
        if (chosen == nullptr)
            continue;
        const int64_t line = chosen->line;
        if (chosen->missing)
            c.problems.warning(line, FindingCode::headerLineMissing,
                               "the header seems to lack a line before line " +
                                   std::to_string(line) +
                                   (pastHeader ? ": with one added there, the header reads"
                                               : ": with one added there, the level reads whole") +
                                   header,
                               {numberValue("before", line)});
        else
            c.problems.warning(line, FindingCode::headerLineExtra,
                               "line " + std::to_string(line) +
                                   " seems to be a line too many in the header: without it, " +
                                   (pastHeader ? "the header reads" : "the level reads whole") +
                                   header,
                               {numberValue("extra", line)});
        if (pastHeader)
            keepRepaired(c, *bytes, chosen->pieces, chosen->missing ? -1 : 1);
        return;
    }
}

}  // namespace zarn2vokk
