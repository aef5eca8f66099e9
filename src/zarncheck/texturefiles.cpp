/*
 * Answers questions about files on disk and finds a path whose letter case differs from the one
 * asked for. findOtherCase goes through the path one component at a time, using joinPath and
 * fileExists, and reads a folder only where the exact name is absent. Relative paths are resolved
 * from the process's current folder.
 */
#include "zarncheck/texturefiles.h"

#include <algorithm>
#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>
#include <vector>

// True for folders too, and links are followed; a path that cannot be reached counts as absent.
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

// Compares device and inode, so different spellings of a folder and links to it match. False when
// either cannot be reached.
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

std::string findOtherCase(const std::string &base, const std::string &path)
{
    // The system calls stop at a zero byte and would look up a shorter name.
    if (path.empty() || path[0] == '/' || path.find('\0') != std::string::npos)
        return {};
    std::vector<std::string> parts;
    // "a//b" splits into "a", "" and "b"; empty parts are skipped below.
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
        const std::string folder = joinPath(base, found.empty() ? "." : found);
        DIR *dir = ::opendir(folder.c_str());
        if (dir == nullptr)
            return {};
        std::string match;
        while (const dirent *entry = ::readdir(dir)) {
            // The first match in the folder's own order is taken, and no other is tried later.
            if (::strcasecmp(entry->d_name, part.c_str()) == 0) {
                match = entry->d_name;
                break;
            }
        }
        ::closedir(dir);
        if (match.empty())
            return {};
        found += sep + match;
        differs = true;
    }
    // For "textures/WALL.png" this gives "Textures/wall.png" if that is what the disk holds.
    return differs && fileExists(joinPath(base, found)) ? found : std::string();
}
