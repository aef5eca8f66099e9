// The checks of the textures: the images, and the names and texts the map
// cuts to their fields.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <vector>
#include <unistd.h>

#include "analysis/textures.h"
#include "common/failure.h"
#include "common/paths.h"
#include "common/quote.h"
#include "format/format.h"
#include "image/imagefile.h"
#include "zarncheck/checks.h"

namespace zarn2vokk {

// Leaves a path bare only when it is printable ASCII without a space at either end. "wall 1.png"
// stays as it is, while "wall.png " is quoted so that the blank at its end can be seen; an empty
// path is quoted as well.
std::string quotedPath(const std::string &path)
{
    bool plain = !path.empty() && path.front() != ' ' && path.back() != ' ';
    for (const char c : path)
        plain =
            plain && static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) < 0x7F;
    return plain ? path : quoteBytes(path);
}

namespace {

const char *const wallsCount = "walls drawn with it count as 16x16";

// Images so large that decoding them costs seconds and hundreds of
// megabytes: the converter decodes them all the same, only to learn their
// size; zarncheck takes that from their headers and names them.
class CheckedTextures final : public TextureFiles {
public:
    // Keeps a reference to FOUND, which must therefore outlive this object.
    CheckedTextures(std::vector<LargeImage> &found, TextureSizer decoding)
        : TextureFiles(std::move(decoding)), large(found)
    {
    }

private:
    // Returns true with SIZE filled in from the header alone, or false to leave the file to be
    // decoded. Images above the size limits get false as well: the decoder has to refuse them so
    // that a warning arises, which checkTextureImages then explains.
    bool sizeWithoutDecoding(ImageFile &file, const std::string &path, TextureSize &size) override
    {
        const ImageSize header = file.declaredSize();
        // Sizes of 0 or less (a PCX with its corners reversed) are left to the
        // library, which decodes such a file at once.
        if (!header.known || header.width <= 0 || header.height <= 0 ||
            header.width * header.height < largeImagePixels || header.width > maxImageWidth ||
            header.height > maxImageHeight)
            return false;
        large.push_back({path, header});
        // Remembered by the file's identity as well as by path, so that seenAgain can recognise
        // the same file under another name.
        byFile.emplace(file.identity(), header);
        size = {true, int32_t(header.width), int32_t(header.height), {}};
        return true;
    }
    // One file can be reached by several names, such as "a.png" and "./a.png" or a link.
    // checkLargeImages looks images up by path, so the second name needs an entry of its own. A
    // file not in byFile was not found to be large, and nothing is added.
    void seenAgain(ImageFile &file, const std::string &path) override
    {
        if (const auto it = byFile.find(file.identity()); it != byFile.end())
            large.push_back({path, it->second});
    }
    std::vector<LargeImage> &large;
    std::map<std::pair<dev_t, ino_t>, ImageSize> byFile;
};

// The analysis' warnings, taken instead of printed.
class TakenWarnings final : public Report {
public:
    explicit TakenWarnings(std::vector<Warning> &taken) : warnings(taken) {}
    // Plain lines of the analysis are dropped; only the warnings are kept, as copies, for the
    // checks that run later.
    void line(std::string_view) override {}
    void warn(const Warning &w) override { warnings.push_back(w); }

private:
    std::vector<Warning> &warnings;
};

// The level's folder and the folders above it, each as the user would name
// it (from the folder zarncheck started in) and as an absolute path; the
// folder the names are looked up from is left out.
struct Folder {
    // NAMED goes into the values of a finding as it is, SHOWN is the same name quoted for
    // messages, and ABS is for looking up files: it stays right after measureTextures has changed
    // the current folder, when a relative NAMED may not.
    std::string named, shown, abs;
    bool own;  // the level's own folder, not one above it
};

// Walks up from the level's folder with two names kept in step, N as the user would write it and A
// as the absolute path. For "maps/sub" at /g/maps/sub the pairs are "maps/sub", then "maps" with
// /g/maps, then "." with /g. The nearest folder comes first in the result.
std::vector<Folder> levelFolders(const std::string &named, const std::string &abs)
{
    // Together with the level's own folder this gives at most nine folders.
    constexpr int mostAbove = 8;
    std::vector<Folder> folders;
    std::string n = named.empty() ? "." : named, a = abs;
    for (int up = 0; up <= mostAbove && !a.empty(); ++up) {
        // The "." here is the current folder of the process, which is the root given in the
        // options once measureTextures has run. Names have already been tried from there, so
        // listing it would bring nothing new.
        if (!sameFolder(a, "."))
            folders.push_back({n, quotedPath(n), a, up == 0});
        if (a == "/")
            break;
        a = dirName(a);
        // One folder up, by name: drop the last part, unless it is "." or "..".
        const size_t cut = n.find_last_of('/');
        // The cases by example: "maps/sub" becomes "maps", "maps" becomes ".", "." becomes "..",
        // ".." becomes "../..", and "/maps" becomes "/". A name ending in a slash has an empty
        // last part and gets "/.." too, since cutting at that slash would stay in the same folder.
        const std::string last = cut == std::string::npos ? n : n.substr(cut + 1);
        if (last == "." && cut == std::string::npos)
            n = "..";
        else if (last == "." || last == ".." || last.empty())
            n += "/..";
        else
            n = cut == std::string::npos ? "." : cut == 0 ? "/" : n.substr(0, cut);
    }
    return folders;
}

// Returns the first folder that HAS accepts, so the order of the list is the order of preference.
// The result points into FOLDERS and is valid only as long as that vector is unchanged; it is null
// when none fits.
template <class Has> const Folder *findIn(const std::vector<Folder> &folders, Has &&has)
{
    for (const Folder &f : folders)
        if (has(f))
            return &f;
    return nullptr;
}

}  // namespace

void measureTextures(LevelCheck &c)
{
    // This changes the folder of the whole process, so relative paths in later checks are resolved
    // from the root too. errno is read at once, before another call can overwrite it.
    if (!c.options.root.empty() && ::chdir(c.options.root.c_str()) != 0)
        stopOnSystemError(c.options.root, errno);
    CheckedTextures textures(c.largeImages, c.options.decodedSizes);
    TakenWarnings report(c.warnings);
    // A level read only in part gets its textures measured but not the full analysis. The
    // three-argument measureTextures is another overload, not a call back into this function. Both
    // ways fill c.largeImages and c.warnings, which the checks below read, so this has to run
    // before them.
    if (c.readWhole)
        ANALYSE(c.level, textures.sizer(), report);
    else
        measureTextures(c.level, textures.sizer(), report);
}

void checkLargeImages(LevelCheck &c)
{
    const std::vector<Texture> &textures = c.level.TEXTURES;
    // Entries whose names are missing sit at the end of the list and are left out, and the loop
    // starts after the built-in entry 0. With 6 entries and 2 names missing, entries 1 to 3 are
    // checked.
    const int64_t named = int64_t(textures.size()) - c.read.namesMissing;
    for (int64_t i = 1; i < named; ++i) {
        const std::string path = texturePath(textures[size_t(i)].NAME);
        for (const LargeImage &l : c.largeImages)
            if (l.path == path) {
                // At 4 bytes a pixel, 8192x8192 is 268435456 bytes, and shifting by 20 gives 256
                // MiB, rounded down where it is not even.
                const int64_t pixels = l.size.width * l.size.height;
                c.problems.warning(
                    textureLine(size_t(i)), FindingCode::largeImage,
                    "texture " + quotedPath(path) + " is " + std::to_string(l.size.width) + "x" +
                        std::to_string(l.size.height) +
                        " pixels: the converter "
                        "decodes the whole image only to learn its size, with up "
                        "to " +
                        std::to_string((pixels * 4) >> 20) +
                        " MiB of memory (4 bytes a pixel) and time to match; a "
                        "smaller image would do",
                    {numberValue("texture", i), textValue("path", path),
                     numberValue("width", l.size.width), numberValue("height", l.size.height)});
                // The list may hold the same path more than once, so stopping at the first match
                // keeps it to one warning for each texture entry. Two entries that name the same
                // image still get one each.
                break;
            }
    }
}

// Works from the warnings measureTextures collected and looks for the most helpful explanation of
// each. The causes are tried in a fixed order and the first that fits is reported, so a warning
// leads to one finding at most: first an empty or cut name, then a file that exists but does not
// load, then trailing blanks, another folder, and other letter case.
void checkTextureImages(LevelCheck &c)
{
    const CheckOptions &options = c.options;
    const std::string &levelFolder = c.folder;
    const std::string &levelFolderAbs = c.folderAbs;
    const std::vector<Texture> &textures = c.level.TEXTURES;
    ProblemList &problems = c.problems;
    const std::string shownFrom =
        options.root.empty() ? "the current folder" : quotedPath(options.root);
    // Built once for all warnings, since the folders do not depend on the texture.
    const std::vector<Folder> folders = levelFolders(levelFolder, levelFolderAbs);
    for (const Warning &w : c.warnings) {
        // Names past the end of the file are reported as the file's end.
        if (w.kind != Warning::Kind::textureNotLoaded ||
            int64_t(w.index) >= int64_t(textures.size()) - c.read.namesMissing ||
            int64_t(w.index) >= c.namesAreTileLinesFrom)
            continue;
        const int64_t line = textureLine(w.index);
        const std::string path = texturePath(textures[w.index].NAME);
        if (path.empty()) {
            problems.warning(line, FindingCode::textureEmptyName,
                             "the texture name is empty, so no image is loaded and " +
                                 std::string(wallsCount) +
                                 ": name an image, or remove the line and lower the "
                                 "texture count",
                             {numberValue("texture", int64_t(w.index))});
            continue;
        }
        // Negative when NAME holds the whole name; otherwise the full length of a name of which
        // the reader kept only the first bytes.
        const int64_t whole = textures[w.index].nameBytes;
        // A name longer than any path is shown cut, as the converter shows it.
        const std::string shown = whole < 0 ? quotedPath(path)
                                            : quotedPath(path.substr(0, 40)) + "... (" +
                                                  std::to_string(whole) + " bytes)";
        // The general message, used wherever no closer cause is found.
        const std::string notLoaded =
            "texture " + shown + " not loaded: " + w.reason + "; " + wallsCount;
        const FindingValue entry = numberValue("texture", int64_t(w.index));
        const FindingValue named = textValue("path", path);
        const FindingValue reason = textValue("reason", w.reason);
        // Neither kind of name can be looked up: a cut one is not the name the level gives, and
        // one with a zero byte would be taken by the system calls as the shorter name before it.
        // The searches below are skipped.
        if (whole >= 0 || path.find('\0') != std::string::npos) {
            problems.warning(line, FindingCode::textureNotLoaded, notLoaded,
                             {entry, named, reason});
            continue;
        }
        if (fileExists(path)) {
            // The header is read only from a regular file. PATH may also be a folder or a pipe,
            // and opening a pipe could wait for a writer.
            const ImageSize size = isRegularFile(path) ? declaredImageSize(path) : ImageSize{};
            // The size in the header is the surest sign, so it is tested first. The library's
            // reason "Out of memory" is the fallback for when the header does not show a size past
            // the limits; that test depends on the exact wording.
            if (size.known && (size.width > maxImageWidth || size.height > maxImageHeight))
                problems.warning(line, FindingCode::textureTooLarge,
                                 "texture " + quotedPath(path) + " is " +
                                     std::to_string(size.width) + "x" +
                                     std::to_string(size.height) +
                                     " pixels; the image library refuses images 16384 "
                                     "pixels wide or more, or 65536 high or more (\"" +
                                     w.reason + "\"), so " + wallsCount + ": make it smaller",
                                 {entry, named, reason, numberValue("width", size.width),
                                  numberValue("height", size.height)});
            else if (isRegularFile(path) && w.reason == "Out of memory")
                problems.warning(line, FindingCode::textureOutOfMemory,
                                 "texture " + quotedPath(path) +
                                     " does not load (\"Out of memory\"): "
                                     "most likely it is 16384 pixels wide or more, or "
                                     "65536 high or more, which the image library "
                                     "refuses, so " +
                                     wallsCount + ": make it smaller",
                                 {entry, named, reason});
            else if (isRegularFile(path))
                problems.warning(line, FindingCode::textureNotImage,
                                 "texture " + quotedPath(path) + " does not decode as an image: " +
                                     w.reason + "; " + wallsCount,
                                 {entry, named, reason});
            else
                problems.warning(line, FindingCode::textureNotLoaded, notLoaded,
                                 {entry, named, reason});
            continue;
        }
        // Set inside the conditions below and read in the branch they lead to. In the search
        // through the folders, findIn stops at the first hit, so OTHER still belongs to the folder
        // it returned.
        std::string other;
        // For "wall.png " the last byte kept is at 7, so TRIMMED takes 8 of the 9 bytes. A name of
        // nothing but blanks gives an empty TRIMMED, which the next test turns away.
        const size_t kept = path.find_last_not_of(" \t");
        const std::string trimmed = kept == std::string::npos ? "" : path.substr(0, kept + 1);
        if (trimmed.size() < path.size() && !trimmed.empty() && fileExists(trimmed)) {
            problems.warning(line, FindingCode::textureTrailingBlank,
                             "texture " + quotedPath(path) + " is not found: the name has " +
                                 (path.size() - trimmed.size() == 1
                                      ? std::string("a trailing blank")
                                      : "trailing blanks") +
                                 "; " + quotedPath(trimmed) +
                                 " exists: remove the blanks at the end of the line",
                             {entry, named, textValue("found", trimmed)});
        } else if (const Folder *f = findIn(folders, [&](const Folder &d) {
                       // The exact name in another folder is tried before other letter case,
                       // because then nothing needs renaming and running from that folder is
                       // enough.
                       return fileExists(joinPath(d.abs, path));
                   })) {
            problems.warning(
                line, FindingCode::textureElsewhere,
                "texture " + quotedPath(path) + " is not found from " + shownFrom + " but is " +
                    (f->own ? "in the level's folder " + f->shown
                            : "found from " + f->shown + ", a folder above the level's") +
                    ": run from " + f->shown + ", or pass --root " + f->shown,
                {entry, named, textValue("folder", f->named)});
        } else if (!(other = c.folders.findOtherCase(".", path)).empty()) {
            // The search ran from the current folder, which is already the root, so the root is
            // put in front again to name the file as seen from where the user started.
            problems.warning(line, FindingCode::textureCase,
                             "texture " + quotedPath(path) + " is not found, but " +
                                 quotedPath(joinPath(options.root, other)) +
                                 " is, with other letter case: rename the file or the "
                                 "texture name so that they match",
                             {entry, named, textValue("found", joinPath(options.root, other))});
        } else if (const Folder *cased = findIn(folders, [&](const Folder &d) {
                       return !(other = c.folders.findOtherCase(d.abs, path)).empty();
                   })) {
            // Here both things are off, the folder and the letter case, so the message asks for
            // both changes and the values carry the folder beside the file found.
            problems.warning(line, FindingCode::textureCase,
                             "texture " + quotedPath(path) + " is not found from " + shownFrom +
                                 ", but " +
                                 (cased->own ? std::string("the level's folder") : cased->shown) +
                                 " has " + quotedPath(joinPath(cased->named, other)) +
                                 ", with other letter case: rename the file or the "
                                 "texture name so that they match, and run from " +
                                 cased->shown + " or pass --root " + cased->shown,
                             {entry, named, textValue("found", joinPath(cased->named, other)),
                              textValue("folder", cased->named)});
        } else {
            // Nothing similar was found anywhere, so the reason given with the warning is all
            // there is to report.
            problems.warning(line, FindingCode::textureNotLoaded, notLoaded,
                             {entry, named, reason});
        }
    }
}

// Texts longer than their field in the map are cut there without a word.
void checkTextLengths(LevelCheck &c)
{
    const Level &L = c.level;
    ProblemList &problems = c.problems;
    // One header text: the level line it stands on, its name in messages, its full length, and the
    // bytes the map has for it.
    struct TextField {
        int64_t line;
        const char *what;
        uint64_t bytes;
        size_t width;
    };
    // The reader keeps only the first bytes of a long text, and its length.
    auto bytes = [](const std::string &text, int64_t whole) {
        // WHOLE is negative for a text kept in full, whose own size is then the length. Using the
        // size of a shortened text would report too small a number.
        return whole >= 0 ? uint64_t(whole) : text.size();
    };
    // A text of exactly the field's width still fits and is not reported.
    for (const TextField &f :
         {TextField{1, "level name", bytes(L.NAME, L.nameBytes), HEADER_NAME_LEN},
          TextField{2, "description", bytes(L.DESC, L.descBytes), HEADER_DESC_LEN},
          TextField{5, "music name", bytes(L.MUSIC, L.musicBytes), HEADER_MUSIC_LEN},
          TextField{6, "sky name", bytes(L.SKY, L.skyBytes), HEADER_SKY_LEN}})
        if (f.bytes > f.width)
            problems.warning(f.line, FindingCode::textTooLong,
                             std::string("the ") + f.what + " is " + std::to_string(f.bytes) +
                                 " bytes long; the map keeps the first " + std::to_string(f.width),
                             {textValue("field", f.what), numberValue("length", int64_t(f.bytes)),
                              numberValue("kept", int64_t(f.width))});
    // The map stores ":" and the name.
    const size_t nameWidth = TEXTURE_NAME_LEN - 1;
    // Starts after the built-in entry 0. The test looks at the bytes kept in NAME, while the
    // length reported is the full one from nameBytes where the reader shortened the name.
    for (size_t i = 1; i < L.TEXTURES.size(); ++i)
        if (L.TEXTURES[i].NAME.size() > nameWidth)
            problems.warning(
                textureLine(i), FindingCode::textureNameTooLong,
                "the texture name is " +
                    std::to_string(L.TEXTURES[i].nameBytes >= 0 ? uint64_t(L.TEXTURES[i].nameBytes)
                                                                : L.TEXTURES[i].NAME.size()) +
                    " bytes long; the map keeps the first " + std::to_string(nameWidth),
                {numberValue("texture", int64_t(i)),
                 numberValue("length", L.TEXTURES[i].nameBytes >= 0
                                           ? L.TEXTURES[i].nameBytes
                                           : int64_t(L.TEXTURES[i].NAME.size())),
                 numberValue("kept", int64_t(nameWidth))});
}

}  // namespace zarn2vokk
