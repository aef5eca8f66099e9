// Checks one level with the converter's own reader and analysis: its
// findings and summary as data (runCheck), or printed on standard output
// (checkLevel).
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "zarncheck/options.h"
#include "zarncheck/problems.h"

namespace zarn2vokk {

// The summary of one level's check.
struct CheckSummary {
    size_t errors = 0, warnings = 0;
    size_t tiles = 0;     // read whole, or before the line the reader stopped on
    size_t textures = 0;  // the level's own, entry 0 left out
    size_t doors = 0;     // only when read whole
    bool readWhole = false;
    int64_t stopLine = 0;  // not read whole: the line the reader stopped on
};

struct CheckOutcome {
    // 0: no problem; 1: errors or warnings; 2: the level could not be
    // checked (failures say why, and there are no findings or summary).
    int status = 2;
    std::vector<std::string> failures;  // each a line for standard error, after "zarncheck: "
    ProblemList problems;
    CheckSummary summary;
};

// With --root it changes the working folder: main runs it in a process of
// its own for each level (see isolate.h). BYTES: the level file's bytes,
// already read by the caller, which the check then reads instead of the file.
CheckOutcome runCheck(const std::string &level, const CheckOptions &options,
                      std::optional<std::string> bytes = std::nullopt);

// runCheck, its failures printed on standard error and its findings and
// summary on standard output in the format the options name; its status.
int checkLevel(const std::string &level, const CheckOptions &options);

}  // namespace zarn2vokk
