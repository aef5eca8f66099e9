// Path names taken apart as strings, without asking the file system.
#pragma once
#include <string>

namespace zarn2vokk {

// The folder part of PATH: "." when it has none, "/" for a file at the root.
std::string dirName(const std::string &path);
// What follows the last slash.
std::string baseName(const std::string &path);

}  // namespace zarn2vokk
