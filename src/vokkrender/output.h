// The picture reaches its name whole or not at all: it is written to a
// temporary file in the same folder and put in place as OUTPUT at the end
// (over the file a symbolic link points to, keeping the link). The file is
// unnamed where the file system allows it, and otherwise a named one that
// every terminating signal removes first, as the converter's map
// (files/signalguard.h). A FIFO or device is written directly.
#pragma once
#include <cstdio>
#include <functional>
#include <string>

namespace zarn2vokk {

using WriteFn = std::function<bool(std::FILE *, std::string &why)>;

// False with the reason in why; no temporary file stays behind.
bool writeOutput(const std::string &path, std::string &why, const WriteFn &write);

}  // namespace zarn2vokk
