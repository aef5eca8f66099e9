#include "analysis/warnings.h"

#include <cstdio>

#include "level/level.h"
#include "level/quote.h"

AnalysisWarningSink analysisWarningSink = nullptr;

void reportAnalysisWarning(const AnalysisWarning &W)
{
    if (analysisWarningSink != nullptr) {
        analysisWarningSink(W);
        return;
    }
    std::string line = "warning: ";
    if (W.kind != AnalysisWarning::Kind::textureNotLoaded) {
        line += "tile " + std::to_string(W.index);
        if (W.index < TILELINE.size())
            line += " (line " + std::to_string(TILELINE[W.index]) + ")";
        line += ": ";
    }
    // The texture's path may hold any byte: written whole, not as a C string,
    // and with its control bytes shown rather than sent to the terminal.
    appendShown(line, W.text);
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stdout);
}
