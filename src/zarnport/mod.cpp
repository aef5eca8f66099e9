/*
 * Finds a mod's levels on disk, reads the texture names out of a level's header and picks the
 * folder those names start from. The relative path that findLevels stores is what chooseRoot later
 * climbs, folder by folder. No state is kept between calls. A folder that cannot be read or made
 * ends in stopOnSystemError, while a single entry that cannot be examined is passed over.
 */
#include "zarnport/mod.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>

#include "analysis/textures.h"
#include "common/failure.h"
#include "common/paths.h"
#include "core/entry.h"

namespace zarn2vokk {

namespace {

// The length test also turns away a bare ".qmt", so findLevels can cut four characters and still
// have a file name left.
bool endsInLevelName(const std::string &name)
{
    if (name.size() <= 4)
        return false;
    std::string end = name.substr(name.size() - 4);
    std::transform(end.begin(), end.end(), end.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; });
    return end == ".qmt";
}

void walk(const std::string &modDir, const std::string &relative, std::vector<std::string> &found)
{
    const std::string folder = relative.empty() ? modDir : underFolder(modDir, relative);
    DIR *dir = ::opendir(folder.c_str());
    if (dir == nullptr)
        stopOnSystemError(folder, errno);
    // The names are gathered and the folder closed before any subfolder is entered, so one handle
    // is open at a time however deep the tree.
    std::vector<std::string> names;
    // readdir returns null both at the end and on an error; only errno tells them apart, and it
    // must be saved before closedir can change it.
    errno = 0;
    while (const dirent *e = ::readdir(dir)) {
        const std::string name = e->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    const int error = errno;
    ::closedir(dir);
    if (error != 0)
        stopOnSystemError(folder, error);
    for (const std::string &name : names) {
        const std::string rel = relative.empty() ? name : relative + "/" + name;
        struct stat st;
        if (::lstat(underFolder(modDir, rel).c_str(), &st) != 0)
            continue;
        // lstat reports a link as a link, so a linked folder is not entered. A link to a regular
        // file counts, but the second stat overwrites st, so S_ISLNK has to be tested first.
        if (S_ISDIR(st.st_mode))
            walk(modDir, rel, found);
        else if (endsInLevelName(name) &&
                 (S_ISREG(st.st_mode) ||
                  (S_ISLNK(st.st_mode) && ::stat(underFolder(modDir, rel).c_str(), &st) == 0 &&
                   S_ISREG(st.st_mode))))
            found.push_back(rel);
    }
}

bool isFile(const std::string &path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

std::string trimFolder(std::string folder)
{
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder;
}

std::string underFolder(const std::string &folder, const std::string &name)
{
    if (folder == "." || folder.empty())
        return name;
    return folder == "/" ? "/" + name : folder + "/" + name;
}

std::vector<ModLevel> findLevels(const std::string &modDir, const std::string &outDir)
{
    std::vector<std::string> found;
    walk(modDir, "", found);
    std::sort(found.begin(), found.end());
    std::vector<ModLevel> levels;
    // With OUTDIR "out", "e1/map01.qmt" gets the map "out/e1/map01".
    for (const std::string &rel : found)
        levels.push_back(
            {rel, underFolder(modDir, rel), underFolder(outDir, rel.substr(0, rel.size() - 4))});
    return levels;
}

std::vector<std::string> headerTextureNames(std::string_view bytes)
{
    // Lines as the reader cuts them: at line feeds, a carriage return before one dropped.
    int64_t listed = 0;
    size_t at = 0;
    std::vector<std::string> names;
    for (int64_t n = 1; at < bytes.size(); ++n) {
        size_t end = bytes.find('\n', at);
        if (end == std::string_view::npos)
            end = bytes.size();
        std::string_view line = bytes.substr(at, end - at);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        at = end + 1;
        if (n == textureCountLine) {
            listed = listedTextureNames(line);
            if (listed == 0)
                return names;
        } else if (n > textureCountLine) {
            // With 3 names listed, the three lines after the count are taken and the fourth ends
            // the loop; if the bytes run out sooner, the names so far are returned.
            if (n > textureCountLine + listed)
                break;
            names.push_back(texturePath(std::string(line)));
        }
    }
    return names;
}

// For "e1/a/map.qmt" in "mod" it tries mod/e1/a, mod/e1 and mod. If 2, 5 and 5 names exist there,
// mod/e1 wins, as a later folder needs strictly more. The first is taken even with none found.
// Absolute names add the same to each folder's count.
std::string chooseRoot(const std::string &modDir, const ModLevel &level,
                       const std::vector<std::string> &names)
{
    std::string best;
    size_t bestFound = 0;
    std::string rel = dirName(level.relative);
    for (bool first = true;; first = false) {
        const std::string folder = rel == "." ? modDir : underFolder(modDir, rel);
        size_t found = 0;
        for (const std::string &n : names)
            if (!n.empty() && isFile(n.front() == '/' ? n : underFolder(folder, n)))
                ++found;
        if (first || found > bestFound) {
            best = folder;
            bestFound = found;
        }
        if (rel == ".")
            return best;
        rel = dirName(rel);
    }
}

// Calls itself on the parent first, since mkdir makes one level only; "/", "." and an empty name
// end the recursion.
void makeFolders(const std::string &folder)
{
    if (folder == "." || folder == "/" || folder.empty())
        return;
    struct stat st;
    if (::stat(folder.c_str(), &st) == 0) {
        if (!S_ISDIR(st.st_mode))
            stopOnSystemError(folder, ENOTDIR);
        return;
    }
    makeFolders(dirName(folder));
    // Another level's process may make it at the same time.
    if (::mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST)
        stopOnSystemError(folder, errno);
}

}  // namespace zarn2vokk
