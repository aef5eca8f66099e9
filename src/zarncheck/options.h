// zarncheck's command line.
#pragma once
#include <string>
#include <vector>

#include "analysis/textures.h"
#include "program/program.h"

namespace zarn2vokk {

struct CheckOptions {
    std::string root;    // folder that texture names are relative to; empty: the current one
    bool quiet = false;  // -q: the problems only, no summary line
    enum class Format { text, json } format = Format::text;  // --format
    std::vector<std::string> levels;
    // Not from the command line: where the images that would be decoded are
    // sized instead (the browser's page); empty, the image library decodes them.
    TextureSizer decodedSizes;
};

// The command line's options and operands; throws UsageFailure.
CheckOptions checkOptions(const CommandLine &line);

extern const Program zarncheckProgram;

}  // namespace zarn2vokk
