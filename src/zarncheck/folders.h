// Where the image of a texture that did not load may be instead: in the
// level's own folder, or under another letter case.
#pragma once
#include <string>
#include <unordered_map>

namespace zarn2vokk {

// The entries of each folder looked at, by their lowered names (the first
// entry read wins when two differ only in case): each folder is read once,
// however many textures are looked up in it.
class FolderCache {
public:
    // PATH (relative, with forward slashes) looked up under BASE with every
    // component matched regardless of ASCII letter case. Returns the path as
    // it is on disk, relative to BASE, or an empty string when there is no
    // such file (or it matches exactly, which is no case problem).
    std::string findOtherCase(const std::string &base, const std::string &path);

private:
    using Names = std::unordered_map<std::string, std::string>;
    const Names *byLowerName(const std::string &folder);
    std::unordered_map<std::string, Names> folders;
    std::unordered_map<std::string, bool> unreadable;
};

// True when the two folders are the same folder.
bool sameFolder(const std::string &a, const std::string &b);

bool fileExists(const std::string &path);
bool isRegularFile(const std::string &path);

// BASE / PATH, unless PATH is absolute or BASE is empty or ".".
std::string joinPath(const std::string &base, const std::string &path);

}  // namespace zarn2vokk
