// The core as the unit tests call it: levels read from files or text,
// texture sizes given by the test, and a report that keeps what it is told.
#pragma once
#include <map>
#include <string>
#include <vector>

#include "analysis/textures.h"
#include "common/failure.h"
#include "core/entry.h"
#include "level/level.h"
#include "level/reader.h"

using namespace zarn2vokk;

// The level in the file at PATH; a failure throws RunError.
Level readLevelFile(const std::string &path, const ReadOptions &options = {},
                    ReadReport *report = nullptr);
// The message the reader stopped with ("" when it read the whole file);
// LEVEL holds what it read.
std::string readError(const std::string &path, Level &level, const ReadOptions &options = {},
                      ReadReport *report = nullptr);
// The level in TEXT, named "level.qmt" in messages.
Level readLevelText(const std::string &text);

// A sizer that knows the images by path; any other fails as a missing file
// does with the image library.
TextureSizer sizesOf(const std::map<std::string, std::pair<int32_t, int32_t>> &sizes);
// A report that keeps every line and warning.
struct KeptReport final : Report {
    void line(std::string_view text) override { lines.emplace_back(text); }
    void warn(const Warning &w) override
    {
        warnings.push_back(w);
        Report::warn(w);
    }
    std::vector<std::string> lines;
    std::vector<Warning> warnings;
};
