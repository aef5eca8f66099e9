// One level of a mod checked and converted, and every level run, several at
// once, each in a process of its own.
#pragma once
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "zarnport/mod.h"
#include "zarnport/options.h"

namespace zarn2vokk {

// What came of one level, as data: made in the level's own process and
// passed back whole.
struct LevelResult {
    int checkStatus = 2;  // the check's: 0 clean, 1 findings, 2 not checked
    size_t errors = 0, warnings = 0;
    // Lines for standard error, after "zarnport: ": the check's, then the
    // conversion's (the map's, the converter's).
    std::vector<std::string> failures, conversionFailures;
    std::vector<std::string> findings;  // "LEVEL:LINE: severity: message"
    std::string summary;                // the check's summary line
    std::string checkJson;              // the check's JSON object for the level
    std::string root;                   // the folder texture names were taken from
    bool converted = false;             // its map was written
    bool forced = false;                // converted despite errors (--force)
    std::string picture;                // the map's picture, when drawn
    std::vector<std::string> notes;     // what the drawing warns of, for standard error
    bool hasErrors() const { return errors > 0; }
};

// Checks LEVEL and, unless it has errors (or FORCE), converts it into its map.
LevelResult portLevel(const ModLevel &level, const PortOptions &options);

std::string encodeResult(const LevelResult &r);
// False when BYTES are no whole result.
bool decodeResult(const std::string &bytes, LevelResult &r);

// Runs WORK for each of COUNT levels in a child process, JOBS at a time,
// and gives each result to DONE in the levels' order, as soon as it and
// every one before it are there. STARTED is told of each level as its
// process starts. A child that ends without its result (a crash) gives
// FAILED(index, why) instead.
void runLevels(size_t count, unsigned jobs, const std::function<LevelResult(size_t)> &work,
               const std::function<void(size_t)> &started,
               const std::function<void(size_t, LevelResult &&)> &done,
               const std::function<LevelResult(size_t, const std::string &)> &failed);

}  // namespace zarn2vokk
