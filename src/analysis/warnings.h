// The analysis' warnings about the level. The converter prints each one as
// its warning line on standard output; a checking tool may take them
// instead, together with what each is about, by setting analysisWarningSink.
#pragma once
#include <cstddef>
#include <string>

struct AnalysisWarning {
    enum class Kind { textureNotLoaded, noSuchTexture, unknownKind };
    Kind kind;
    size_t index;        // the texture entry (textureNotLoaded) or the tile
    std::string text;    // the line after "warning: ", without the tile's "tile N (line L): "
    std::string reason;  // textureNotLoaded: why the image did not load
};

using AnalysisWarningSink = void (*)(const AnalysisWarning &);
// Null (the default): the warning is printed.
extern AnalysisWarningSink analysisWarningSink;

void reportAnalysisWarning(const AnalysisWarning &W);
