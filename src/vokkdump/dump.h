// vokkdump's command line and its run.
#pragma once
#include "program/program.h"

namespace zarn2vokk {

extern const Program vokkdumpProgram;
// Lists the map that LINE names; the exit status.
int dumpMap(const CommandLine &line);

}  // namespace zarn2vokk
