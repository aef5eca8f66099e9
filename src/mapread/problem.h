// One thing wrong with a map, as data: where it is and what it is.
#pragma once
#include <cstdint>
#include <string>

namespace zarn2vokk {

namespace mapread {

struct Problem {
    uint64_t offset;   // file offset of the offending byte or field
    std::string what;  // "block 2 BLOCK_PANELS: size 7 is negative"
};

}  // namespace mapread

}  // namespace zarn2vokk
