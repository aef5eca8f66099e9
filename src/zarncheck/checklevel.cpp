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

#include <SDL.h>

#include "analysis/doors.h"
#include "analysis/textures.h"
#include "analysis/warnings.h"
#include "convert/triggers.h"
#include "level/fail.h"
#include "level/level.h"
#include "level/quote.h"
#include "level/reader.h"
#include "level/rectindex.h"
#include "mapwriter/format.h"
#include "zarncheck/imagesize.h"
#include "zarncheck/isolate.h"
#include "zarncheck/mapsize.h"
#include "zarncheck/problems.h"
#include "zarncheck/texturefiles.h"

namespace {

// A texture path in a message: as it is, unless it is empty or holds bytes
// that cannot be seen (blanks at either end, control bytes, bytes beyond
// ASCII); those are quoted and escaped as the converter quotes a level's line.
std::string quotedPath(const std::string &path)
{
    bool plain = !path.empty() && path.front() != ' ' && path.back() != ' ';
    for (const char c : path)
        plain = plain && static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) < 0x7F;
    return plain ? path : quoteBytes(path);
}

// The analysis' warnings, taken instead of printed.
std::vector<AnalysisWarning> analysisWarnings;
void takeWarning(const AnalysisWarning &w) { analysisWarnings.push_back(w); }

// Header lines: name, description, width, height, music, sky, texture count;
// texture entry I (from 1) is named on line 7 + I.
constexpr int64_t widthLine = 3, heightLine = 4, countLine = 7;
int64_t textureLine(size_t i) { return countLine + int64_t(i); }

const char *const wallsCount = "walls drawn with it count as 16x16";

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
// its own: true when the whole file then reads as tile records and no
// texture name from entry FIRSTNEW on is a plain integer (a tile's line).
bool linesUpWith(const std::string &level, int64_t count, int64_t firstNew = INT64_MAX)
{
    if (count < 0 || count > MAXTEXTURECOUNT)
        return false;
    return runIsolated([&level, count, firstNew] {
               textureCountOverride = count;
               try {
                   READMAP(level);
               } catch (...) {
                   return 1;
               }
               for (int64_t i = std::max<int64_t>(firstNew, 1); i < count; ++i) {
                   int32_t v = 0;
                   if (PARSEINTLINE(TEXTURES[size_t(i)].NAME, v))
                       return 1;
               }
               return readReport.namesMissing == 0 ? 0 : 1;
           }) == 0;
}

// When the count is too high: the first entry whose "name" is a tile's line.
// Those are not named again as textures that do not load.
int64_t namesAreTileLinesFrom = INT64_MAX;

// Most texture names a count may be short of, and most plain integers at the
// end of the list tried as a tile's lines: each try reads the file again.
constexpr int64_t mostMissingNames = 8, mostIntegerNames = 8;

// The texture count, when the file's tile records would line up with
// another one: integers at the end of the texture list that are really the
// first tile's lines, or names that the count left out.
void checkTextureCount(const std::string &level, bool readWhole, ProblemList &problems)
{
    const int64_t count = int64_t(TEXTURES.size());
    if (count >= 2 && readReport.namesMissing == 0) {
        std::vector<std::string> integers;
        for (size_t i = TEXTURES.size() - 1; i >= 1 && int64_t(integers.size()) < mostIntegerNames;
             --i) {
            int32_t v = 0;
            if (!PARSEINTLINE(TEXTURES[i].NAME, v))
                break;
            integers.insert(integers.begin(), quoteBytes(TEXTURES[i].NAME));
        }
        // The most integers that can be tile lines: a count that leaves some
        // of them as names is still too high.
        for (size_t j = integers.size(); j >= 1; --j) {
            if (!linesUpWith(level, count - int64_t(j)))
                continue;
            std::string names;
            for (size_t k = integers.size() - j; k < integers.size(); ++k)
                names += (names.empty() ? "" : ", ") + integers[k];
            namesAreTileLinesFrom = count - int64_t(j);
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
    // A count too low leaves names where the first tile's kind should be: the
    // reader stops on that line, and it is no integer. A file that simply
    // ends (cut short) needs no other count.
    if (readWhole || readReport.failAtEnd || TILELINE.empty() ||
        readReport.failLine != TILELINE[0])
        return;
    const int64_t base = std::max<int64_t>(count, 1);
    for (int64_t fits = base + 1; fits <= base + mostMissingNames; ++fits) {
        if (!linesUpWith(level, fits, base))
            continue;
        const int64_t first = countLine + base, last = countLine + fits - 1;
        problems.warning(countLine, "the texture count " + std::to_string(count) +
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

// Images so large that decoding them costs seconds and hundreds of
// megabytes: the converter decodes them all the same, only to learn their
// size; zarncheck takes that from their headers and names them.
struct LargeImage {
    std::string path;
    ImageSize size;
};
std::vector<LargeImage> largeImages;

SDL_Surface *headerSizedLoader(const char *path)
{
    if (isRegularFile(path)) {
        const ImageSize size = declaredImageSize(path);
        // Sizes of 0 or less (a PCX with its corners reversed) are left to the
        // library, which decodes such a file at once.
        if (size.known && size.width > 0 && size.height > 0 &&
            size.width * size.height >= largeImagePixels && size.width <= maxImageWidth &&
            size.height <= maxImageHeight) {
            largeImages.push_back({path, size});
            // A surface of that size without pixels: the analysis reads its size only.
            static unsigned char noPixels[4];
            return SDL_CreateRGBSurfaceFrom(noPixels, int(size.width), int(size.height), 8, 0, 0,
                                            0, 0, 0);
        }
    }
    return loadRegularImage(path);
}

void checkLargeImages(ProblemList &problems)
{
    const int64_t named = int64_t(TEXTURES.size()) - readReport.namesMissing;
    for (int64_t i = 1; i < named; ++i) {
        std::string path = TEXTURES[size_t(i)].NAME;
        std::replace(path.begin(), path.end(), '\\', '/');
        for (const LargeImage &l : largeImages)
            if (l.path == path) {
                const int64_t pixels = l.size.width * l.size.height;
                problems.warning(textureLine(size_t(i)),
                                 "texture " + quotedPath(path) + " is " +
                                     std::to_string(l.size.width) + "x" +
                                     std::to_string(l.size.height) + " pixels: the converter "
                                     "decodes the whole image only to learn its size, with up "
                                     "to " + std::to_string((pixels * 4) >> 20) +
                                     " MiB of memory (4 bytes a pixel) and time to match; a "
                                     "smaller image would do");
                break;
            }
    }
}

void checkTextureImages(const CheckOptions &options, const std::string &levelFolder,
                        const std::string &levelFolderAbs, ProblemList &problems)
{
    const std::string shownFrom =
        options.root.empty() ? "the current folder" : quotedPath(options.root);
    const std::string shownFolder = quotedPath(levelFolder);
    const bool levelFolderIsBase = sameFolder(levelFolderAbs, ".");
    for (const AnalysisWarning &w : analysisWarnings) {
        // Names past the end of the file are reported as the file's end.
        if (w.kind != AnalysisWarning::Kind::textureNotLoaded ||
            int64_t(w.index) >= int64_t(TEXTURES.size()) - readReport.namesMissing ||
            int64_t(w.index) >= namesAreTileLinesFrom)
            continue;
        const int64_t line = textureLine(w.index);
        std::string path = TEXTURES[w.index].NAME;
        std::replace(path.begin(), path.end(), '\\', '/');
        if (path.empty()) {
            problems.warning(line, "the texture name is empty, so no image is loaded and " +
                                       std::string(wallsCount) +
                                       ": name an image, or remove the line and lower the "
                                       "texture count");
            continue;
        }
        const std::string notLoaded =
            "texture " + quotedPath(path) + " not loaded: " + w.reason + "; " + wallsCount;
        if (path.find('\0') != std::string::npos) {
            problems.warning(line, notLoaded);
            continue;
        }
        if (fileExists(path)) {
            const ImageSize size = isRegularFile(path) ? declaredImageSize(path) : ImageSize{};
            if (size.known && (size.width > maxImageWidth || size.height > maxImageHeight))
                problems.warning(line, "texture " + quotedPath(path) + " is " + std::to_string(size.width) +
                                           "x" + std::to_string(size.height) +
                                           " pixels; the image library refuses images 16384 "
                                           "pixels wide or more, or 65536 high or more (\"" +
                                           w.reason + "\"), so " + wallsCount +
                                           ": make it smaller");
            else if (isRegularFile(path) && w.reason == "Out of memory")
                problems.warning(line, "texture " + quotedPath(path) + " does not load (\"Out of memory\"): "
                                           "most likely it is 16384 pixels wide or more, or "
                                           "65536 high or more, which the image library "
                                           "refuses, so " + wallsCount + ": make it smaller");
            else if (isRegularFile(path))
                problems.warning(line, "texture " + quotedPath(path) + " does not decode as an image: " +
                                           w.reason + "; " + wallsCount);
            else
                problems.warning(line, notLoaded);
            continue;
        }
        std::string other;
        const size_t kept = path.find_last_not_of(" \t");
        const std::string trimmed = kept == std::string::npos ? "" : path.substr(0, kept + 1);
        if (trimmed.size() < path.size() && !trimmed.empty() && fileExists(trimmed)) {
            problems.warning(line, "texture " + quotedPath(path) + " is not found: the name has " +
                                       (path.size() - trimmed.size() == 1
                                            ? std::string("a trailing blank")
                                            : "trailing blanks") +
                                       "; " + quotedPath(trimmed) +
                                       " exists: remove the blanks at the end of the line");
        } else if (!levelFolderIsBase && fileExists(joinPath(levelFolderAbs, path))) {
            problems.warning(line, "texture " + quotedPath(path) + " is not found from " + shownFrom +
                                       " but is in the level's folder " + shownFolder +
                                       ": run from there, or pass --root " + shownFolder);
        } else if (!(other = findOtherCase(".", path)).empty()) {
            problems.warning(line, "texture " + quotedPath(path) + " is not found, but " +
                                       quotedPath(joinPath(options.root, other)) +
                                       " is, with other letter case: rename the file or the "
                                       "texture name so that they match");
        } else if (!levelFolderIsBase && !(other = findOtherCase(levelFolderAbs, path)).empty()) {
            problems.warning(line, "texture " + quotedPath(path) + " is not found from " + shownFrom +
                                       ", but the level's folder has " +
                                       quotedPath(joinPath(levelFolder, other)) +
                                       ", with other letter case: rename the file or the "
                                       "texture name so that they match, and run from " +
                                       shownFolder + " or pass --root " + shownFolder);
        } else {
            problems.warning(line, notLoaded);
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

// The first few of the tiles a damage trigger's press takes in the target
// rectangle of, by number and line; how many there are comes from the
// conversion's own count. Tiles without a target count as (0, 0, 0, 0).
class PressedTiles {
public:
    std::string name(size_t trigger, size_t total)
    {
        constexpr size_t shown = 3;
        if (!built)
            build();
        const Tile &t = TILES[trigger];
        std::vector<uint32_t> hits;
        targets.query(t.X0(), t.Y0(), 16, 16, hits);
        if (ISCOLLIDE(t.X0(), t.Y0(), 16, 16, 0, 0, 0, 0))
            hits.insert(hits.end(), firstZero.begin(), firstZero.end());
        std::sort(hits.begin(), hits.end());
        hits.erase(std::unique(hits.begin(), hits.end()), hits.end());
        hits.erase(std::remove(hits.begin(), hits.end(), uint32_t(trigger)), hits.end());
        std::string s;
        for (size_t k = 0; k < hits.size() && k < shown; ++k)
            s += (k == 0 ? "tile " : "; tile ") + std::to_string(hits[k]) + ", line " +
                 std::to_string(TILELINE[hits[k]]);
        if (total > shown)
            s += "; and " + std::to_string(total - shown) + " more";
        return s;
    }

private:
    void build()
    {
        for (size_t i = 0; i < TILES.size(); ++i) {
            const TriggerFields &g = TILES[i].fields();
            if (g.X0 == 0 && g.Y0 == 0 && g.X1 == 0 && g.Y1 == 0) {
                if (firstZero.size() < 4)
                    firstZero.push_back(uint32_t(i));
            } else {
                targets.add(uint32_t(i), g.X0, g.Y0, SUB32(g.X1, g.X0), SUB32(g.Y1, g.Y0));
            }
        }
        targets.seal();
        built = true;
    }
    bool built = false;
    RectIndex targets;
    std::vector<uint32_t> firstZero;  // the first few, and the trigger itself may be one
};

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
    PressedTiles pressedTiles;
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
                           counted(n, "other tile", "other tiles") + " (" +
                           pressedTiles.name(i, n) +
                           "), which it may set off (the converter warns \"trigger damage may "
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
    measureFailedRecord = true;
    try {
        READMAP(level);
        readWhole = true;
    } catch (const RunError &e) {
        if (readReport.failLine == 0) {
            std::fprintf(stderr, "zarncheck: %s\n", shownBytes(e.what()).c_str());
            return 2;
        }
        std::string text = readReport.failText;
        // Lines after the last complete record too few to be a record (the
        // shortest has four), whichever of them the reader stopped on.
        const int64_t rest = readReport.restLines > 0 ? readReport.restLines : readReport.recordLines;
        const bool junk = !readReport.restBlank && !readReport.failAtEnd && rest > 0 && rest < 4;
        if (junk)
            text += rest == 1 ? "; this line after the last complete tile record is not a tile "
                                "record: remove it"
                              : "; these " + std::to_string(rest) +
                                    " lines after the last complete tile record are not a tile "
                                    "record: remove them";
        problems.error(readReport.failLine, text);
    } catch (const std::bad_alloc &) {
        std::fprintf(stderr, "zarncheck: %s: out of memory\n", shownBytes(level).c_str());
        return 2;
    }
    const int64_t count = int64_t(TEXTURES.size());
    const int64_t listEnd = countLine + std::max<int64_t>(count - 1, 0);
    const bool listRead = readWhole || readReport.failLine > listEnd;
    const bool brokenTail =
        !readWhole && ((readReport.restLines > 0 && (readReport.restBlank || readReport.restLines < 4)) ||
                       (readReport.recordLines > 0 && readReport.recordLines < 4 &&
                        !readReport.failAtEnd));
    size_t tiles = TILES.size();
    if (!readWhole && tiles > 0)
        --tiles;  // the record the reader stopped in

    if (readWhole && readReport.namesMissing > 0)
        problems.error(listEnd - readReport.namesMissing + 1,
                       "the file ends inside the texture list: the texture count " +
                           std::to_string(count) + " calls for " +
                           counted(size_t(count - 1), "name", "names") + ", the file holds " +
                           std::to_string(count - 1 - readReport.namesMissing) +
                           ", and the level has no tiles (the converter also warns that " +
                           (readReport.namesMissing == 1
                                ? std::string("the missing texture is")
                                : "the " + std::to_string(readReport.namesMissing) +
                                      " missing textures are") +
                           " not loaded)");
    // The trials read the file again: only a regular file can be.
    if (listRead && !brokenTail && isRegularFile(level))
        checkTextureCount(level, readWhole, problems);
    if (readWhole)
        checkFileEnd(level, problems);

    if (listRead) {
        if (!options.root.empty() && ::chdir(options.root.c_str()) != 0) {
            std::fprintf(stderr, "zarncheck: %s: %s\n", shownBytes(options.root).c_str(),
                         std::strerror(errno));
            return 2;
        }
        analysisWarningSink = takeWarning;
        textureImageLoader = headerSizedLoader;
        if (readWhole)
            ANALYSE();
        else
            MEASURETEXTURES();
        textureImageLoader = loadRegularImage;
        analysisWarningSink = nullptr;
        checkLargeImages(problems);
        checkTextureImages(options, levelFolder, levelFolderAbs, problems);
        checkTextLengths(problems);
        if (readWhole) {
            checkTiles(problems);
            checkMapFits(problems);
        }
    }

    problems.print(level, stdout);
    // One fixed form, plural nouns even for 1, so that scripts can match it.
    if (!options.quiet)
        std::printf("%s: %zu errors, %zu warnings; %zu tiles, %zu textures, %zu doors\n",
                    shownBytes(level).c_str(), problems.errors(), problems.warnings(), tiles,
                    TEXTURES.empty() ? size_t(0) : TEXTURES.size() - 1,
                    readWhole ? countDoors() : size_t(0));
    return problems.errors() + problems.warnings() > 0 ? 1 : 0;
}
