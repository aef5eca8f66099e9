// A map drawn into its picture, as vokkrender's command line and zarnport
// both ask for it: what it came to is data, for the caller to print.
#pragma once
#include <string>
#include <vector>

#include "mapread/problem.h"
#include "vokkrender/options.h"

namespace zarn2vokk {

struct Drawing {
    enum class End {
        drawn,
        notAMap,        // the file does not start with a map's signature
        mapUnreadable,  // why: the reading's reason
        tooLarge,       // why: the pixel limit's message
        notWritten,     // why: the picture's write failed
    };
    End end = End::drawn;
    std::string why;
    std::vector<mapread::Problem> problems;  // of the map, drawn all the same
    std::vector<std::string> warnings;       // of the drawing (textures not loaded, ...)
};

// Draws the map O.map into O.output as O says, the picture put in place
// whole or not at all. With REFUSENONMAP, a file that is no map is refused
// before anything is read from it.
Drawing drawMap(const Options &o, bool refuseNonMap);

}  // namespace zarn2vokk
