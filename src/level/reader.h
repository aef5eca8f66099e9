// Reader of the ZARN level text format into a level.
#pragma once
#include <cstdint>
#include <cstddef>
#include <string>
#include <string_view>

#include "level/level.h"
#include "level/source.h"

namespace zarn2vokk {

// Most textures a map can hold: texture ids are 16-bit, plus the built-in entry.
constexpr int32_t maxTextureCount = 65537;

// What READMAP saw of the file beyond the level, for checking tools (zarncheck).
struct ReadReport {
    int64_t namesMissing = 0;  // texture names that the file ended before
    int64_t ctrlZOffset = -1;  // offset of the byte 26 that ended the file; -1: none met
    int64_t ctrlZLine = 0;     // the line it stands on
    int64_t lines = 0;         // lines read, once the file is read whole
    int64_t failLine = 0;      // line of the failure; 0: read whole, or failed to read
    std::string failText;      // the failure's message without "FILE:LINE: "
    // When the failure is on the kind line of a record (so that what is left
    // may not be a record at all): the lines from there to the end of the
    // file, and whether each of them is blank (spaces and tabs at most).
    // Counted on while the lines are blank, then (with measureFailedRecord)
    // up to 4, the fewest of a record; no further.
    int64_t restLines = 0;
    bool restBlank = false;
    // When the failure is on a later line of a tile record: the lines from
    // the record's first line to the end of the file, counted up to 5 (a
    // record this short cannot be one); 0 otherwise.
    int64_t recordLines = 0;
    bool failAtEnd = false;  // the failure is that the file ended
};

struct ReadOptions {
    // When not negative, the texture list is read as if the file's count
    // were this one (a checking tool's "would the tiles line up" trial).
    int64_t textureCountOverride = -1;
    // A failure inside a tile record reads on a few lines to measure the
    // record (ReadReport::recordLines). Off for the converter, whose failure
    // then stops at once: on a pipe the extra lines might never come.
    bool measureFailedRecord = false;
};

// Reads the whole level from SOURCE into LEVEL, which it replaces; PATH
// names the level in messages. Stops with a levelLine failure
// "FILE:LINE: ..." on the first line it cannot use, LEVEL then holding what
// was read before it; SEEN, when given, is filled either way.
void READMAP(ByteSource &source, const std::string &path, Level &level,
             const ReadOptions &options = {}, ReadReport *seen = nullptr);
// The level, made from SOURCE.
Level READMAP(ByteSource &source, const std::string &path, const ReadOptions &options = {},
              ReadReport *seen = nullptr);

// Pure line grammars, shared with the tests. parseIntLine returns false on an
// invalid line; parseRealLine returns 0 for a valid line, 1 for an invalid one,
// 2 for a value beyond the float32 range.
bool parseIntLine(std::string_view line, int32_t &value);
int parseRealLine(std::string_view line, float &value);

// A line too long to hold, fed piece by piece: what parseIntLine and
// parseRealLine make of it whole, and whether it is blank (spaces and tabs
// at most), in a few bytes however long it is. Of a real number it keeps
// the first significant digits and whether any digit after them is not 0,
// which rounds to the same float as all of them.
class LineScan {
public:
    // What the line is read as: a number of the other kind is never asked for.
    enum class As : uint8_t { any, integer, real };
    explicit LineScan(As as = As::any)
        : intAt(as == As::real ? IntAt::bad : IntAt::lead),
          realAt(as == As::integer ? RealAt::bad : RealAt::lead)
    {
    }
    void feed(std::string_view piece);
    bool parseInt(int32_t &v) const { return intResult(v) == 0; }
    // 0, 1 or 2, as parseIntLine's grammar / parseRealLine.
    int intResult(int32_t &v) const;
    int realResult(float &v) const;
    bool blank() const { return intAt == IntAt::lead; }

private:
    enum class IntAt : uint8_t { lead, sign, digits, bad };
    enum class RealAt : uint8_t { lead, sign, whole, fraction, expStart, expSign, exp, trail, bad };
    IntAt intAt;
    bool intNegative = false;
    uint64_t magnitude = 0;
    RealAt realAt;
    bool realNegative = false, sticky = false, expNegative = false;
    uint64_t mantissaDigits = 0;
    std::string significant;  // from the first digit that is not 0
    int64_t point = 0;        // the value is 0.SIGNIFICANT times 10^(POINT + exponent)
    int64_t exponent = 0;
};

}  // namespace zarn2vokk
