#include "zarncheck/checklevel.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "analysis/doors.h"
#include "analysis/textures.h"
#include "analysis/warnings.h"
#include "convert/triggers.h"
#include "level/fail.h"
#include "level/level.h"
#include "level/reader.h"
#include "level/rectindex.h"
#include "mapwriter/format.h"
#include "zarncheck/imagesize.h"
#include "zarncheck/isolate.h"
#include "zarncheck/mapsize.h"
#include "zarncheck/problems.h"
#include "zarncheck/texturefiles.h"

namespace {

// The analysis' warnings, taken instead of printed.
std::vector<AnalysisWarning> analysisWarnings;
void takeWarning(const AnalysisWarning &w) { analysisWarnings.push_back(w); }

// Header lines: name, description, width, height, music, sky, texture count;
// texture entry I (from 1) is named on line 7 + I.
constexpr int64_t widthLine = 3, heightLine = 4, countLine = 7;
int64_t textureLine(size_t i) { return countLine + int64_t(i); }

const char *const wallsCount = "walls drawn with it count as 16x16";

std::string quoted(const std::string &s) { return "\"" + s + "\""; }

std::string folderOf(const std::string &path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string absoluteFolder(const std::string &folder)
{
    char *real = ::realpath(folder.c_str(), nullptr);
    if (real == nullptr)
        return folder;
    std::string r = real;
    std::free(real);
    return r;
}

// Reads the level again as if its texture count were COUNT, in a process of
// its own: true when the whole file then reads as tile records.
bool linesUpWith(const std::string &level, int64_t count)
{
    if (count < 0 || count > MAXTEXTURECOUNT)
        return false;
    return runIsolated([&level, count] {
               textureCountOverride = count;
               try {
                   READMAP(level);
               } catch (...) {
                   return 1;
               }
               return readReport.namesMissing == 0 ? 0 : 1;
           }) == 0;
}

// The texture count, when the file's tile records would line up with
// another one: integers at the end of the texture list that are really the
// first tile's lines, or a name that the count left out.
void checkTextureCount(const std::string &level, bool readWhole, ProblemList &problems)
{
    const int64_t count = int64_t(TEXTURES.size());
    if (count >= 2 && readReport.namesMissing == 0) {
        std::vector<std::string> integers;
        for (size_t i = TEXTURES.size() - 1; i >= 1 && integers.size() < 8; --i) {
            int32_t v = 0;
            if (!PARSEINTLINE(TEXTURES[i].NAME, v))
                break;
            integers.insert(integers.begin(), quoted(TEXTURES[i].NAME));
        }
        // The most integers that can be tile lines: a count that leaves some
        // of them as names is still too high.
        for (size_t j = integers.size(); j >= 1; --j) {
            if (!linesUpWith(level, count - int64_t(j)))
                continue;
            std::string names;
            for (size_t k = integers.size() - j; k < integers.size(); ++k)
                names += (names.empty() ? "" : ", ") + integers[k];
            problems.warning(countLine,
                             "the texture count " + std::to_string(count) + " may be too high: " +
                                 (j == 1 ? "the last texture name, " + names + ", is a plain integer"
                                         : "the last " + std::to_string(j) + " texture names, " +
                                               names + ", are plain integers") +
                                 ", and with a count of " + std::to_string(count - int64_t(j)) +
                                 " the tile records line up");
            return;
        }
    }
    if (!readWhole) {
        const int64_t fits = std::max<int64_t>(count, 1) + 1;
        if (linesUpWith(level, fits))
            problems.warning(countLine, "the texture count " + std::to_string(count) +
                                            " may be too low: with a count of " +
                                            std::to_string(fits) + ", line " +
                                            std::to_string(countLine + fits - 1) +
                                            " is the last texture name and the tile records "
                                            "line up");
    }
}

void checkTextureImages(const CheckOptions &options, const std::string &levelFolder,
                        const std::string &levelFolderAbs, ProblemList &problems)
{
    const std::string from = options.root.empty() ? "the current folder" : options.root;
    const bool levelFolderIsBase = sameFolder(levelFolderAbs, ".");
    for (const AnalysisWarning &w : analysisWarnings) {
        // Names past the end of the file are reported as the file's end.
        if (w.kind != AnalysisWarning::Kind::textureNotLoaded ||
            int64_t(w.index) >= int64_t(TEXTURES.size()) - readReport.namesMissing)
            continue;
        const int64_t line = textureLine(w.index);
        std::string path = TEXTURES[w.index].NAME;
        std::replace(path.begin(), path.end(), '\\', '/');
        if (path.empty() || path.find('\0') != std::string::npos) {
            problems.warning(line, w.text + "; " + wallsCount);
            continue;
        }
        if (fileExists(path)) {
            const ImageSize size = isRegularFile(path) ? declaredImageSize(path) : ImageSize{};
            if (size.known && (size.width > maxImageWidth || size.height > maxImageHeight))
                problems.warning(line, "texture " + path + " is " + std::to_string(size.width) +
                                           "x" + std::to_string(size.height) +
                                           " pixels; the image library refuses images 16384 "
                                           "pixels wide or more, or 65536 high or more (\"" +
                                           w.reason + "\"), so " + wallsCount +
                                           ": make it smaller");
            else if (isRegularFile(path))
                problems.warning(line, "texture " + path + " does not decode as an image: " +
                                           w.reason + "; " + wallsCount);
            else
                problems.warning(line, w.text + "; " + wallsCount);
            continue;
        }
        std::string other;
        if (!levelFolderIsBase && fileExists(joinPath(levelFolderAbs, path))) {
            problems.warning(line, "texture " + path + " is not found from " + from +
                                       " but is in the level's folder " + levelFolder +
                                       ": run from there, or pass --root " + levelFolder);
        } else if (!(other = findOtherCase(".", path)).empty()) {
            problems.warning(line, "texture " + path + " is not found, but " +
                                       joinPath(options.root, other) +
                                       " is, with other letter case: rename the file or the "
                                       "texture name so that they match");
        } else if (!levelFolderIsBase && !(other = findOtherCase(levelFolderAbs, path)).empty()) {
            problems.warning(line, "texture " + path + " is not found from " + from +
                                       ", but the level's folder has " +
                                       joinPath(levelFolder, other) +
                                       ", with other letter case: rename the file or the "
                                       "texture name so that they match, and run from " +
                                       levelFolder + " or pass --root " + levelFolder);
        } else {
            problems.warning(line, w.text + "; " + wallsCount);
        }
    }
}

// Texts longer than their field in the map are cut there without a word.
void checkTextLengths(ProblemList &problems)
{
    struct Field {
        int64_t line;
        const char *what;
        const std::string &text;
        size_t width;
    };
    for (const Field &f : {Field{1, "level name", NAME, HEADER_NAME_LEN},
                           Field{2, "description", DESC, HEADER_DESC_LEN},
                           Field{5, "music name", MUSIC, HEADER_MUSIC_LEN},
                           Field{6, "sky name", SKY, HEADER_SKY_LEN}})
        if (f.text.size() > f.width)
            problems.warning(f.line, std::string("the ") + f.what + " is " +
                                         std::to_string(f.text.size()) +
                                         " bytes long; the map keeps the first " +
                                         std::to_string(f.width));
    // The map stores ":" and the name.
    const size_t nameWidth = TEXTURE_NAME_LEN - 1;
    for (size_t i = 1; i < TEXTURES.size(); ++i)
        if (TEXTURES[i].NAME.size() > nameWidth)
            problems.warning(textureLine(i), "the texture name is " +
                                                 std::to_string(TEXTURES[i].NAME.size()) +
                                                 " bytes long; the map keeps the first " +
                                                 std::to_string(nameWidth));
}

struct Rect {
    int32_t x, y, w, h;
};

Rect targetOf(const Tile &t) { return {t.X0(), t.Y0(), SUB32(t.X1(), t.X0()), SUB32(t.Y1(), t.Y0())}; }

std::string showRect(const Tile &t)
{
    return "(" + std::to_string(t.X0()) + ", " + std::to_string(t.Y0()) + ")-(" +
           std::to_string(t.X1()) + ", " + std::to_string(t.Y1()) + ")";
}

// The size a wall's panel is written with.
void panelSize(const Tile &t, int32_t &w, int32_t &h)
{
    if (t.T >= ZARN_LIFTUP && t.T <= ZARN_LIFTRIGHT) {
        w = h = 16;
        return;
    }
    const Texture &tx = WALLTEXTURE(t);
    w = tx.W;
    h = tx.H;
}

// Door and timed-door triggers that move no wall: the conversion finds the
// walls it moves among the door walls, as here.
void checkDoors(ProblemList &problems)
{
    RectIndex doors;
    for (size_t i = 0; i < TILES.size(); ++i)
        if (TILES[i].DOOR) {
            const Texture &tx = WALLTEXTURE(TILES[i]);
            doors.add(uint32_t(i), TILES[i].X, TILES[i].Y, tx.W, tx.H);
        }
    doors.seal();
    std::vector<uint32_t> hits;
    for (size_t i = 0; i < TILES.size(); ++i) {
        const Tile &t = TILES[i];
        if (!ISTRIGGERKIND(t.T))
            continue;
        const Rect r = targetOf(t);
        const bool empty = r.w <= 0 || r.h <= 0;
        const std::string why = empty ? " (its width or height is not positive)" : "";
        if (t.S == ZARN_CLOSEDOOR || t.S == ZARN_OPENDOOR) {
            doors.query(r.x, r.y, r.w, r.h, hits);
            if (hits.empty())
                problems.tileWarning(i, "the door trigger's rectangle " + showRect(t) +
                                            " covers no plain wall" + why +
                                            ": the door opens nothing, and the trigger is left "
                                            "out of the map");
        } else if (ISTIMEDDOOR(t.S)) {
            doors.query(r.x, r.y, r.w, r.h, hits);
            if (std::none_of(hits.begin(), hits.end(),
                             [](uint32_t j) { return TILES[j].SWITCH; }))
                problems.tileWarning(i, "the timed door's rectangle " + showRect(t) +
                                            " covers no plain wall" + why +
                                            ": the door opens nothing");
        } else if (t.S == ZARN_DAMAGE && empty) {
            problems.tileWarning(i, "the damage zone " + showRect(t) +
                                        " covers no pixel (its width or height is not "
                                        "positive): it damages nothing");
        }
    }
}

// Walls of the same kind on the same spot with the same size.
void checkDuplicateWalls(ProblemList &problems)
{
    struct Key {
        int32_t t, x, y, w, h;
        uint32_t tile;
        bool operator<(const Key &o) const
        {
            if (t != o.t) return t < o.t;
            if (x != o.x) return x < o.x;
            if (y != o.y) return y < o.y;
            if (w != o.w) return w < o.w;
            if (h != o.h) return h < o.h;
            return tile < o.tile;
        }
        bool sameSpot(const Key &o) const
        {
            return t == o.t && x == o.x && y == o.y && w == o.w && h == o.h;
        }
    };
    std::vector<Key> walls;
    for (size_t i = 0; i < TILES.size(); ++i) {
        const Tile &t = TILES[i];
        if (!ISWALLKIND(t.T))
            continue;
        Key k{t.T, t.X, t.Y, 0, 0, uint32_t(i)};
        panelSize(t, k.w, k.h);
        walls.push_back(k);
    }
    std::sort(walls.begin(), walls.end());
    size_t first = 0;  // the first wall of the group of walls[i]
    for (size_t i = 1; i < walls.size(); ++i) {
        if (!walls[i].sameSpot(walls[first])) {
            first = i;
            continue;
        }
        const Key &k = walls[i];
        const size_t other = walls[first].tile;
        problems.tileWarning(k.tile, "a wall of the same kind and size (" + std::to_string(k.w) +
                                         "x" + std::to_string(k.h) + ") as tile " +
                                         std::to_string(other) + " (line " +
                                         std::to_string(TILELINE[other]) + ") on the same spot (" +
                                         std::to_string(k.x) + ", " + std::to_string(k.y) +
                                         "): remove one of them");
    }
}

void checkTiles(ProblemList &problems)
{
    for (const AnalysisWarning &w : analysisWarnings)
        if (w.kind != AnalysisWarning::Kind::textureNotLoaded)
            problems.tileWarning(w.index, w.text);

    const bool areaKnown = WIDTH > 0 && HEIGHT > 0;
    if (WIDTH <= 0)
        problems.warning(widthLine, "the level width " + std::to_string(WIDTH) +
                                        " is not positive");
    else if (WIDTH > 65535)
        problems.warning(widthLine, "the level width " + std::to_string(WIDTH) +
                                        " does not fit the map's 16-bit field: it becomes " +
                                        std::to_string(WIDTH & 0xFFFF));
    if (HEIGHT <= 0)
        problems.warning(heightLine, "the level height " + std::to_string(HEIGHT) +
                                         " is not positive");
    else if (HEIGHT > 65535)
        problems.warning(heightLine, "the level height " + std::to_string(HEIGHT) +
                                         " does not fit the map's 16-bit field: it becomes " +
                                         std::to_string(HEIGHT & 0xFFFF));

    const std::vector<size_t> damageWarnings = DAMAGEPRESSWARNINGS();
    bool spawn = false;
    const std::string levelArea = std::to_string(WIDTH) + "x" + std::to_string(HEIGHT);
    const int64_t lastTexture = int64_t(TEXTURES.size()) - 1;
    for (size_t i = 0; i < TILES.size(); ++i) {
        const Tile &t = TILES[i];
        if (t.T >= ZARN_DMPOINT && t.T <= ZARN_BLUETEAMPOINT)
            spawn = true;
        if (t.T >= ZARN_WALL && t.T <= ZARN_ACID2 && t.S == 0)
            problems.tileWarning(i, std::string("the wall is on texture entry 0, the built-in "
                                                "one, and is hidden in the map: ") +
                                        (lastTexture >= 1
                                             ? "give it a texture of the level (1 to " +
                                                   std::to_string(lastTexture) + ")"
                                             : "the level names no texture to give it"));
        if (ISTRIGGERKIND(t.T) && !ISKNOWNTRIGGER(t.S))
            problems.tileWarning(i, "unknown ZARN trigger " + std::to_string(t.S) +
                                        ", left out of the map");
        if (ISTRIGGERKIND(t.T) && t.S == ZARN_DAMAGE) {
            const size_t n = damageWarnings[i];
            if (n > 0)
                problems.tileWarning(
                    i, "the damage trigger's press at " + std::to_string(t.X0()) + "x" +
                           std::to_string(t.Y0()) + " (16x16) takes in the target rectangle of " +
                           counted(n, "other tile", "other tiles") +
                           ", which it may set off (the converter warns \"trigger damage may "
                           "activate triggers at " +
                           std::to_string(t.X0()) + "x" + std::to_string(t.Y0()) + "\"" +
                           (n == 1 ? "" : " " + std::to_string(n) + " times") + ")");
        }
        if (!areaKnown || t.T < 0 || t.T > ZARN_SUIT)
            continue;
        Rect r{t.X, t.Y, 1, 1};
        const char *what = ISWALLKIND(t.T)      ? "wall"
                           : ISITEMKIND(t.T)    ? "item"
                           : ISAREAKIND(t.T)    ? "point"
                                                : "trigger";
        if (ISWALLKIND(t.T)) {
            panelSize(t, r.w, r.h);
        } else if (ISTRIGGERKIND(t.T)) {
            r.w = std::max(UNITSTOPIXELS(t.SX()), int32_t(1));
            r.h = std::max(UNITSTOPIXELS(t.SY()), int32_t(1));
        }
        if (!ISCOLLIDE(r.x, r.y, r.w, r.h, 0, 0, WIDTH, HEIGHT))
            problems.tileWarning(i, std::string("the ") + what + " at (" + std::to_string(t.X) +
                                        ", " + std::to_string(t.Y) +
                                        ") lies outside the level's " + levelArea + " area");
    }
    if (!spawn)
        problems.warning(0, "no spawn point (a deathmatch or team point, kinds 39 to 41): "
                            "players have nowhere to start");
    checkDoors(problems);
    checkDuplicateWalls(problems);
}

// What is left of the file that the reader never looks at.
void checkFileEnd(const std::string &level, ProblemList &problems)
{
    struct stat st;
    // Not blocking: a FIFO given as the level has no writer any more.
    const int fd = ::open(level.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        if (readReport.ctrlZOffset >= 0) {
            const int64_t after = int64_t(st.st_size) - readReport.ctrlZOffset - 1;
            if (after > 0)
                problems.warning(readReport.ctrlZLine,
                                 counted(size_t(after), "byte", "bytes") +
                                     " after the end-of-file mark (byte 26) " +
                                     (after == 1 ? "is" : "are") + " ignored");
        } else if (st.st_size > 0) {
            char last = '\n';
            if (::pread(fd, &last, 1, st.st_size - 1) == 1 && last != '\n' && last != '\r')
                problems.warning(readReport.lines,
                                 "the last line has no line break: if the file was cut short, "
                                 "its value may be incomplete");
        }
    }
    ::close(fd);
}

// The converter writes the map only after everything above: what stops it
// there is an error all the same.
void checkMapFits(ProblemList &problems)
{
    std::string why;
    switch (checkMapSize(why)) {
    case MapSizeVerdict::fits:
        break;
    case MapSizeVerdict::tooLarge:
        problems.error(0, "the map would be larger than 2 GiB, the most the format can "
                          "address, and the converter stops: door triggers write one record "
                          "per door wall their rectangle takes in, so make fewer of them take "
                          "in many walls");
        break;
    case MapSizeVerdict::writerFailed:
        if (why.rfind("MAP: ", 0) == 0)
            why.erase(0, 5);
        problems.error(0, "the converter would stop writing the map: " + why);
        break;
    }
}

size_t countDoors()
{
    return size_t(std::count_if(TILES.begin(), TILES.end(), [](const Tile &t) { return t.DOOR; }));
}

} // namespace

int checkLevel(const std::string &level, const CheckOptions &options)
{
    ProblemList problems;
    const std::string levelFolder = folderOf(level);
    const std::string levelFolderAbs = absoluteFolder(levelFolder);
    bool readWhole = false;
    try {
        READMAP(level);
        readWhole = true;
    } catch (const RunError &e) {
        if (readReport.failLine == 0) {
            std::fprintf(stderr, "zarncheck: %s\n", e.what());
            return 2;
        }
        std::string text = readReport.failText;
        const bool junk = !readReport.restBlank && readReport.restLines > 0 &&
                          readReport.restLines < 4;
        if (junk)
            text += readReport.restLines == 1
                        ? "; this line after the last complete tile record is not a tile "
                          "record: remove it"
                        : "; these " + std::to_string(readReport.restLines) +
                              " lines after the last complete tile record are not a tile "
                              "record: remove them";
        problems.error(readReport.failLine, text);
    } catch (const std::bad_alloc &) {
        std::fprintf(stderr, "zarncheck: %s: out of memory\n", level.c_str());
        return 2;
    }
    const int64_t count = int64_t(TEXTURES.size());
    const int64_t listEnd = countLine + std::max<int64_t>(count - 1, 0);
    const bool listRead = readWhole || readReport.failLine > listEnd;
    const bool brokenTail = !readWhole && readReport.restLines > 0 &&
                            (readReport.restBlank || readReport.restLines < 4);
    size_t tiles = TILES.size();
    if (!readWhole && tiles > 0)
        --tiles;  // the record the reader stopped in

    if (readWhole && readReport.namesMissing > 0)
        problems.error(listEnd - readReport.namesMissing + 1,
                       "the file ends inside the texture list: the texture count " +
                           std::to_string(count) + " calls for " +
                           counted(size_t(count - 1), "name", "names") + ", the file holds " +
                           std::to_string(count - 1 - readReport.namesMissing) +
                           ", and the level has no tiles");
    // The trials read the file again: only a regular file can be.
    if (listRead && !brokenTail && isRegularFile(level))
        checkTextureCount(level, readWhole, problems);
    if (readWhole)
        checkFileEnd(level, problems);

    if (listRead) {
        if (!options.root.empty() && ::chdir(options.root.c_str()) != 0) {
            std::fprintf(stderr, "zarncheck: %s: %s\n", options.root.c_str(),
                         std::strerror(errno));
            return 2;
        }
        analysisWarningSink = takeWarning;
        if (readWhole)
            ANALYSE();
        else
            MEASURETEXTURES();
        analysisWarningSink = nullptr;
        checkTextureImages(options, levelFolder, levelFolderAbs, problems);
        checkTextLengths(problems);
        if (readWhole) {
            checkTiles(problems);
            checkMapFits(problems);
        }
    }

    std::string out = problems.format(level);
    if (!options.quiet)
        out += level + ": " + counted(problems.errors(), "error", "errors") + ", " +
               counted(problems.warnings(), "warning", "warnings") + "; " +
               counted(tiles, "tile", "tiles") + ", " +
               counted(TEXTURES.empty() ? 0 : TEXTURES.size() - 1, "texture", "textures") +
               ", " + counted(readWhole ? countDoors() : 0, "door", "doors") + "\n";
    std::fwrite(out.data(), 1, out.size(), stdout);
    return problems.errors() + problems.warnings() > 0 ? 1 : 0;
}
