// The picture reaches its name whole or not at all: it is written under a
// temporary name in the same folder and renamed over OUTPUT at the end.
#pragma once
#include <cstdio>
#include <functional>
#include <string>

using WriteFn = std::function<bool(std::FILE *, std::string &why)>;

// False with the reason in why; no temporary file stays behind.
bool writeOutput(const std::string &path, std::string &why, const WriteFn &write);
