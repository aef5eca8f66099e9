// The tables that translate ZARN codes into VOKK codes, each indexed
// directly by the ZARN code over exactly that code's range.
#pragma once
#include <cstddef>
#include <cstdint>

#include "common/failure.h"

namespace zarn2vokk {

// A constant array whose index is the code itself, First..Last; an index
// outside that range is a bug of the caller and stops the run.
template <int32_t First, int32_t Last, typename E> struct CodeTable {
    static_assert(First <= Last);
    E V[size_t(Last - First + 1)];

    const E &operator[](int32_t code) const
    {
        Z2V_CHECK(code >= First && code <= Last, "table index " + std::to_string(code));
        return V[size_t(code - First)];
    }
    static constexpr int32_t first() { return First; }
    static constexpr int32_t last() { return Last; }
};

extern const CodeTable<0, 10, int32_t> ZARN2VOKK_WALL;
extern const CodeTable<11, 50, uint8_t> ZARN2VOKK_ITEM;
extern const CodeTable<39, 43, uint8_t> ZARN2VOKK_AREA;
extern const CodeTable<44, 48, uint8_t> ZARN2VOKK_ACT;
extern const CodeTable<0, 8, uint8_t> ZARN2VOKK_TRIG;

}  // namespace zarn2vokk
