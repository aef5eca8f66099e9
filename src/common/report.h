// What the passes tell besides the map: console lines (progress, warnings)
// and the warnings themselves, each with its kind and the values its line
// is made from. The converter prints the lines; a checking tool or the
// browser page may take the warnings instead and show them its own way.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace zarn2vokk {

struct Warning {
    enum class Kind {
        textureNotLoaded,  // texture entry INDEX, PATH: its image did not load, for REASON
        noSuchTexture,     // tile INDEX: its texture index VALUE names no texture
        unknownKind,       // tile INDEX: its kind VALUE is none of the kinds
        unknownTrigger,    // tile INDEX: its subtype VALUE is none the conversion knows
        damagePress,       // tile INDEX: its press at (X, Y) takes in another tile's target
    };
    Kind kind = Kind::textureNotLoaded;
    size_t index = 0;  // the texture entry or the tile
    int64_t line = 0;  // the level line where the tile's record starts; 0: not known
    int32_t value = 0;
    int32_t x = 0, y = 0;
    std::string path;    // textureNotLoaded: the texture's path, backslashes as slashes
    std::string reason;  // textureNotLoaded: why the image did not load
};

// What the converter prints for W, without the line break.
std::string warningLine(const Warning &w);
// The words of a tile's warning after "warning: tile N (line L): ", for the
// kinds that have that form (noSuchTexture, unknownKind).
std::string tileWarningText(const Warning &w);

class Report {
public:
    virtual ~Report() = default;
    // A console line, without its line break.
    virtual void line(std::string_view text) = 0;
    // A warning; unless taken another way, it is its console line.
    virtual void warn(const Warning &w) { line(warningLine(w)); }
};

// A report that keeps nothing (a trial run of the writer).
class SilentReport final : public Report {
public:
    void line(std::string_view) override {}
    void warn(const Warning &) override {}
};

}  // namespace zarn2vokk
