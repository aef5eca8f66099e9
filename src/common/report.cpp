#include "common/report.h"

#include "common/quote.h"

namespace zarn2vokk {

std::string tileWarningText(const Warning &w)
{
    switch (w.kind) {
    case Warning::Kind::noSuchTexture:
        return "texture index " + std::to_string(w.value) +
               " names no texture of the level, so its panel is hidden (the built-in 16x16 "
               "entry 0)";
    case Warning::Kind::unknownKind:
        return "unknown kind " + std::to_string(w.value) + ", left out of the map";
    default: return {};
    }
}

std::string warningLine(const Warning &w)
{
    switch (w.kind) {
    case Warning::Kind::textureNotLoaded: {
        // The texture's path may hold any byte: kept whole, NUL bytes too, and
        // with its control bytes (and the reason's, which may name the file)
        // shown rather than sent to the terminal.
        std::string line = "warning: texture ";
        appendShown(line, w.path);
        line += " not loaded: ";
        appendShown(line, w.reason);
        return line;
    }
    case Warning::Kind::noSuchTexture:
    case Warning::Kind::unknownKind: {
        std::string line = "warning: tile " + std::to_string(w.index);
        if (w.line > 0)
            line += " (line " + std::to_string(w.line) + ")";
        return line + ": " + tileWarningText(w);
    }
    case Warning::Kind::unknownTrigger:
        return "warning: unknown ZARN trigger " + std::to_string(w.value);
    case Warning::Kind::damagePress:
        // "waring: " is how this message has always been spelled; scripts match it.
        return "waring: trigger damage may activate triggers at " + std::to_string(w.x) + "x" +
               std::to_string(w.y);
    }
    return {};
}

}  // namespace zarn2vokk
