// zarncheck's run from its command line: each level checked in a process of
// its own, their findings in one text or one JSON document.
#pragma once
#include "program/program.h"
#include "zarncheck/options.h"

namespace zarn2vokk {

// The exit status: 0 no level has a problem, 1 one has, 2 a level cannot
// be read (or the output was lost).
int checkLevels(const CommandLine &line);

}  // namespace zarn2vokk
