// Two's complement arithmetic on int32 fields, without signed-overflow UB:
// a level's coordinates and sizes may be anything, and their sums wrap as
// the map's 32-bit fields do.
#pragma once
#include <cstdint>

namespace zarn2vokk {

inline int32_t add32(int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }
inline int32_t sub32(int32_t a, int32_t b) { return int32_t(uint32_t(a) - uint32_t(b)); }
inline int32_t mul32(int32_t a, int32_t b) { return int32_t(uint32_t(a) * uint32_t(b)); }

}  // namespace zarn2vokk
