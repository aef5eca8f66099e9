// zarnport's command line.
#pragma once
#include <string>

#include "program/program.h"

namespace zarn2vokk {

struct PortOptions {
    std::string modDir, outDir;
    std::string root;     // --root: the folder texture names are relative to, for every level
    bool force = false;   // convert a level with errors all the same
    bool quiet = false;   // the findings only
    bool report = false;  // OUTDIR/report.html: the browser page holding the mod
    unsigned jobs = 0;    // levels run at once; 0: one per processor
    enum class Format { text, json } format = Format::text;
    enum class Pictures { none, png, svg } pictures = Pictures::none;  // drawn beside each map
};

// The command line's options and operands; throws UsageFailure.
PortOptions portOptions(const CommandLine &line);

extern const Program zarnportProgram;

}  // namespace zarn2vokk
