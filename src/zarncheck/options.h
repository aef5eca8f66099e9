// zarncheck's command line.
#pragma once
#include <string>
#include <vector>

#include "analysis/textures.h"

struct CheckOptions {
    std::string root;  // folder that texture names are relative to; empty: the current one
    bool quiet = false;  // -q: the problems only, no summary line
    enum class Format { text, json } format = Format::text;  // --format
    std::vector<std::string> levels;
    // Not from the command line: where the images that would be decoded are
    // sized instead (the browser's page); empty, the image library decodes them.
    TextureSizer decodedSizes;
};

// What the command line asks for.
struct ParsedCommandLine {
    enum class Action { check, help, version, usageError } action = Action::check;
    CheckOptions options;
    std::string error;  // usageError: what is wrong, for "zarncheck: ERROR"
};

ParsedCommandLine parseCommandLine(const std::vector<std::string> &args);

extern const char zarncheckUsage[];
