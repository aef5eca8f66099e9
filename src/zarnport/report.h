// The one place zarnport's results become text: its lines, and its JSON
// document (zarncheck's, each level's object given a "conversion" member
// and the document a "run" summary).
#pragma once
#include <cstddef>
#include <string>

#include "zarncheck/checklevel.h"
#include "zarnport/mod.h"
#include "zarnport/options.h"
#include "zarnport/port.h"

namespace zarn2vokk {

// The run's totals.
struct RunSummary {
    size_t levels = 0, converted = 0, notConverted = 0, errors = 0, warnings = 0;
    int status = 0;
};

// The check's JSON object for LEVEL, as zarncheck writes it.
std::string checkJson(const std::string &level, const CheckOutcome &out);

// What is printed on standard output for one level, in text or JSON.
std::string levelText(const ModLevel &level, const LevelResult &r, const PortOptions &options);
std::string levelJson(const ModLevel &level, const LevelResult &r);
std::string summaryText(const RunSummary &s, const PortOptions &options);

extern const char portJsonStart[], portJsonBetween[];
std::string portJsonEnd(const RunSummary &s);

// The result of a level whose process ended without one.
LevelResult failedResult(const ModLevel &level, const std::string &how);
// The progress line for standard error: levels done of all, the level last started.
std::string progressLine(size_t done, size_t all, const ModLevel &current);

}  // namespace zarn2vokk
