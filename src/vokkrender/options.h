// vokkrender's command line.
#pragma once
#include <cstdint>
#include <string>

#include "program/program.h"
#include "vokkrender/texture.h"

namespace zarn2vokk {

enum class Hide : unsigned {
    panels = 1,
    items = 2,
    areas = 4,
    triggers = 8,
    links = 16,
    aux = 32,
    legend = 64
};

struct Options {
    double scale = 0;  // 0: the default (fit DEFAULT_FIT pixels, within the default range)
    int64_t size = 0;  // fit within size x size pixels; 0: not asked for
    unsigned hidden = 0;
    std::string textures;           // folder of the texture images; empty: the current folder
    bool texturesAnywhere = false;  // also read images outside that folder
    int64_t decodingBudget = DECODING_BUDGET;  // bytes of RGBA of all textures; no option sets it
    std::string map, output;
    bool svg = false;
    bool viewer =
        true;  // the SVG carries its viewer script; no option sets it (the page runs its own)
    bool antialias = false;  // smooth edges, and textures averaged when shrunk

    bool shows(Hide h) const { return (hidden & unsigned(h)) == 0; }
};

// The command line's options and operands as a drawing's options; throws
// UsageFailure.
Options renderOptions(const CommandLine &line);

extern const Program vokkrenderProgram;

}  // namespace zarn2vokk
