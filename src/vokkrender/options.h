// vokkrender's command line.
#pragma once
#include <cstdint>
#include <stdexcept>
#include <string>

#include "vokkrender/texture.h"

enum class Hide : unsigned { panels = 1, items = 2, areas = 4, triggers = 8, links = 16, aux = 32, legend = 64 };

struct Options {
    double scale = 0;  // 0: the default (fit DEFAULT_FIT pixels, within the default range)
    int64_t size = 0;  // fit within size x size pixels; 0: not asked for
    unsigned hidden = 0;
    std::string textures;  // folder of the texture images; empty: the current folder
    bool texturesAnywhere = false;  // also read images outside that folder
    int64_t decodingBudget = DECODING_BUDGET;  // bytes of RGBA of all textures; no option sets it
    std::string map, output;
    bool svg = false;
    bool viewer = true;  // the SVG carries its viewer script; no option sets it (the page runs its own)
    bool antialias = false;  // smooth edges, and textures averaged when shrunk
    bool help = false, version = false;

    bool shows(Hide h) const { return (hidden & unsigned(h)) == 0; }
};

// A command line that cannot be used; what() is the message after "vokkrender: ".
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

Options parseOptions(int argc, char **argv);

extern const char USAGE[];
