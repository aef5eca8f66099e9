// Where the image of a texture that did not load may be instead: in the
// level's own folder, or under another letter case.
#pragma once
#include <string>

// PATH (relative, with forward slashes) looked up under BASE with every
// component matched regardless of ASCII letter case. Returns the path as it
// is on disk, relative to BASE, or an empty string when there is no such
// file (or it matches exactly, which is no case problem).
std::string findOtherCase(const std::string &base, const std::string &path);

// True when the two folders are the same folder.
bool sameFolder(const std::string &a, const std::string &b);

bool fileExists(const std::string &path);
bool isRegularFile(const std::string &path);

// BASE / PATH, unless PATH is absolute or BASE is empty or ".".
std::string joinPath(const std::string &base, const std::string &path);
