// vokkrender's run from its command line: the map drawn, what the drawing
// came to said on standard error.
#pragma once
#include "program/program.h"
#include "vokkrender/options.h"

namespace zarn2vokk {

// The exit status: 0 a picture of a valid map, 1 a picture of a map with
// problems, 2 no picture.
int renderMap(const CommandLine &line);

}  // namespace zarn2vokk
