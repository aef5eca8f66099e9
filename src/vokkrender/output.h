// The picture reaches its name whole or not at all: it is written under a
// temporary name in the same folder and renamed over OUTPUT at the end (over
// the file a symbolic link points to, keeping the link). SIGINT, SIGTERM,
// SIGHUP and SIGPIPE remove the temporary file before they end the run, as
// they do the converter's (files/signalguard.h). A FIFO or device is
// written directly.
#pragma once
#include <cstdio>
#include <functional>
#include <string>

using WriteFn = std::function<bool(std::FILE *, std::string &why)>;

// False with the reason in why; no temporary file stays behind.
bool writeOutput(const std::string &path, std::string &why, const WriteFn &write);
