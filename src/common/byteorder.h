// Fixed-width fields in a given byte order, read and written a byte at a
// time through unsigned types: the same bytes on any host, no alignment
// asked of the buffer, and no signed overflow. A signed field is the
// unsigned one cast back (two's complement).
#pragma once
#include <cstdint>

namespace zarn2vokk {

inline uint16_t getLE16(const uint8_t *p) { return uint16_t(p[0] | p[1] << 8); }
inline uint32_t getLE32(const uint8_t *p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline uint16_t getBE16(const uint8_t *p) { return uint16_t(p[0] << 8 | p[1]); }
inline uint32_t getBE32(const uint8_t *p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

// Each returns the byte just past the field it wrote; putLE16 drops bits 16-31.
inline uint8_t *putLE16(uint8_t *p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    return p + 2;
}
inline uint8_t *putLE32(uint8_t *p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
    return p + 4;
}

}  // namespace zarn2vokk
