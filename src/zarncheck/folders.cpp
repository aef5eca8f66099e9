/*
 * Answers questions about paths on disk and finds how a relative path is really written when its
 * letter case is off. findOtherCase takes the path one component at a time and asks byLowerName
 * for a folder's entries only where the exact name is missing. Listings and failed openings stay
 * in the FolderCache, so a listing remains as first read even if the folder changes later.
 */
#include "zarncheck/folders.h"

#include <algorithm>
#include <dirent.h>
#include <unordered_map>
#include <sys/stat.h>
#include <vector>

namespace zarn2vokk {

bool fileExists(const std::string &path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

bool isRegularFile(const std::string &path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Device and inode are compared, so different spellings of one folder, or a link to it, match;
// false when either cannot be reached.
bool sameFolder(const std::string &a, const std::string &b)
{
    struct stat sa, sb;
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

std::string joinPath(const std::string &base, const std::string &path)
{
    if (base.empty() || base == "." || (!path.empty() && path[0] == '/'))
        return path;
    return base.back() == '/' ? base + path : base + "/" + path;
}

namespace {

std::string lowered(std::string s)
{
    for (char &c : s)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return s;
}

}  // namespace

const FolderCache::Names *FolderCache::byLowerName(const std::string &folder)
{
    if (const auto it = folders.find(folder); it != folders.end())
        return &it->second;
    if (unreadable.count(folder) != 0)
        return nullptr;
    DIR *dir = ::opendir(folder.c_str());
    if (dir == nullptr) {
        unreadable.emplace(folder, true);
        return nullptr;
    }
    // Added only once opendir has succeeded, so an unreadable folder leaves no empty listing. The
    // pointer returned survives later insertions, as an unordered_map does not move its elements.
    Names &names = folders[folder];
    while (const dirent *entry = ::readdir(dir))
        names.emplace(lowered(entry->d_name), entry->d_name);
    ::closedir(dir);
    return &names;
}

std::string FolderCache::findOtherCase(const std::string &base, const std::string &path)
{
    if (path.empty() || path[0] == '/' || path.find('\0') != std::string::npos)
        return {};
    std::vector<std::string> parts;
    for (size_t at = 0; at <= path.size();) {
        const size_t slash = std::min(path.find('/', at), path.size());
        parts.push_back(path.substr(at, slash - at));
        at = slash + 1;
    }
    std::string found;
    bool differs = false;
    for (size_t i = 0; i < parts.size(); ++i) {
        const std::string &part = parts[i];
        const std::string sep = found.empty() ? "" : "/";
        if (part.empty() || part == "." || part == ".." ||
            fileExists(joinPath(base, found + sep + part))) {
            if (!part.empty())
                found += sep + part;
            continue;
        }
        // Looked up under the spelling found so far: for "TEX/Wall.bmp" stored as "tex/wall.bmp",
        // the second listing is that of "tex". The "." keeps the folder's name from being empty.
        const auto *names = byLowerName(joinPath(base, found.empty() ? "." : found));
        if (names == nullptr)
            return {};
        const auto match = names->find(lowered(part));
        if (match == names->end())
            return {};
        found += sep + match->second;
        differs = true;
    }
    return differs && fileExists(joinPath(base, found)) ? found : std::string();
}

}  // namespace zarn2vokk
