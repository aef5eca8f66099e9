// Checks one level with the converter's own reader and analysis, and prints
// its problem lines and summary line on standard output.
#pragma once
#include <string>

#include "zarncheck/options.h"

// 0: no problem; 1: errors or warnings; 2: the level cannot be read (the
// reason is on standard error). With --root it changes the working folder:
// main runs it in a process of its own for each level (see isolate.h).
int checkLevel(const std::string &level, const CheckOptions &options);
// The same with the level file's bytes, already read by the caller, which
// the check then reads instead of the file.
int checkLevel(const std::string &level, const CheckOptions &options, std::string bytes);
