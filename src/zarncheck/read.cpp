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

namespace {

// Reads the level again as if its texture count were COUNT: true when the
// whole file then reads as tile records and no texture name from entry
// FIRSTNEW on is a plain integer (a tile's line).
bool linesUpWith(const std::string &path, int64_t count, int64_t firstNew = INT64_MAX)
{
    if (count < 0 || count > MAXTEXTURECOUNT)
        return false;
    Level trial;
    ReadReport report;
    ReadOptions options;
    options.textureCountOverride = count;
    try {
        LevelFile file(path);
        READMAP(file, path, trial, options, &report);
    } catch (const RunError &) {
        return false;
    }
    for (int64_t i = std::max<int64_t>(firstNew, 1); i < count; ++i) {
        int32_t v = 0;
        if (PARSEINTLINE(trial.TEXTURES[size_t(i)].NAME, v))
            return false;
    }
    return report.namesMissing == 0;
}

// Most texture names a count may be short of, and most plain integers at the
// end of the list tried as a tile's lines: each try reads the file again.
constexpr int64_t mostMissingNames = 8, mostIntegerNames = 8;

} // namespace

void checkTextureList(LevelCheck &c)
{
    const int64_t count = int64_t(c.level.TEXTURES.size());
    const int64_t missing = c.read.namesMissing;
    if (!c.readWhole || missing == 0)
        return;
    const int64_t listEnd = countLine + std::max<int64_t>(count - 1, 0);
    c.problems.error(listEnd - missing + 1,
                     "the file ends inside the texture list: the texture count " +
                         std::to_string(count) + " calls for " +
                         counted(size_t(count - 1), "name", "names") + ", the file holds " +
                         std::to_string(count - 1 - missing) +
                         ", and the level has no tiles (the converter also warns that " +
                         (missing == 1 ? std::string("the missing texture is")
                                       : "the " + std::to_string(missing) +
                                             " missing textures are") +
                         " not loaded)");
}

// The texture count, when the file's tile records would line up with
// another one: integers at the end of the texture list that are really the
// first tile's lines, or names that the count left out. The trials read the
// file again: only a regular file can be.
void checkTextureCount(LevelCheck &c)
{
    if (!c.listRead || c.brokenTail || !isRegularFile(c.path))
        return;
    const std::vector<Texture> &textures = c.level.TEXTURES;
    const int64_t count = int64_t(textures.size());
    if (count >= 2 && c.read.namesMissing == 0) {
        std::vector<std::string> integers;
        for (size_t i = textures.size() - 1; i >= 1 && int64_t(integers.size()) < mostIntegerNames;
             --i) {
            int32_t v = 0;
            if (!PARSEINTLINE(textures[i].NAME, v))
                break;
            integers.insert(integers.begin(), quoteBytes(textures[i].NAME));
        }
        // The most integers that can be tile lines: a count that leaves some
        // of them as names is still too high.
        for (size_t j = integers.size(); j >= 1; --j) {
            if (!linesUpWith(c.path, count - int64_t(j)))
                continue;
            std::string names;
            for (size_t k = integers.size() - j; k < integers.size(); ++k)
                names += (names.empty() ? "" : ", ") + integers[k];
            c.namesAreTileLinesFrom = count - int64_t(j);
            c.problems.warning(countLine,
                               "the texture count " + std::to_string(count) + " may be too high: " +
                                   (j == 1 ? "the last texture name, " + names + ", is a plain integer"
                                           : "the last " + std::to_string(j) + " texture names, " +
                                                 names + ", are plain integers") +
                                   ", and with a count of " + std::to_string(count - int64_t(j)) +
                                   " the tile records line up");
            return;
        }
    }
    // A count too low leaves names where the first tile's kind should be: the
    // reader stops on that line, and it is no integer. A file that simply
    // ends (cut short) needs no other count.
    if (c.readWhole || c.read.failAtEnd || c.level.tileLines.empty() ||
        c.read.failLine != c.level.tileLines[0])
        return;
    const int64_t base = std::max<int64_t>(count, 1);
    for (int64_t fits = base + 1; fits <= base + mostMissingNames; ++fits) {
        if (!linesUpWith(c.path, fits, base))
            continue;
        const int64_t first = countLine + base, last = countLine + fits - 1;
        c.problems.warning(countLine, "the texture count " + std::to_string(count) +
                                          " may be too low: with a count of " +
                                          std::to_string(fits) +
                                          (first == last ? ", line " + std::to_string(last) +
                                                               " is the last texture name"
                                                         : ", lines " + std::to_string(first) +
                                                               " to " + std::to_string(last) +
                                                               " are the last texture names") +
                                          " and the tile records line up");
        return;
    }
}

// What is left of the file that the reader never looks at.
void checkFileEnd(LevelCheck &c)
{
    if (!c.readWhole)
        return;
    struct stat st;
    // Not blocking: a FIFO given as the level has no writer any more.
    const int fd = ::open(c.path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        if (c.read.ctrlZOffset >= 0) {
            const int64_t after = int64_t(st.st_size) - c.read.ctrlZOffset - 1;
            if (after > 0)
                c.problems.warning(c.read.ctrlZLine,
                                   counted(size_t(after), "byte", "bytes") +
                                       " after the end-of-file mark (byte 26) " +
                                       (after == 1 ? "is" : "are") + " ignored");
        } else if (st.st_size > 0) {
            char last = '\n';
            if (::pread(fd, &last, 1, st.st_size - 1) == 1 && last != '\n' && last != '\r')
                c.problems.warning(c.read.lines,
                                   "the last line has no line break: if the file was cut short, "
                                   "its value may be incomplete");
        }
    }
    ::close(fd);
}
