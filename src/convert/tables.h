// The tables that translate ZARN codes into VOKK codes, each indexed
// directly by the ZARN code over exactly that code's range.
#pragma once
#include <cstddef>
#include <cstdint>

#include "common/failure.h"

// A constant array whose index is the code itself, FIRST..LAST; an index
// outside that range is a bug of the caller and stops the run.
template <int32_t FIRST, int32_t LAST, typename E> struct CodeTable {
    static_assert(FIRST <= LAST);
    E V[size_t(LAST - FIRST + 1)];

    const E &operator[](int32_t CODE) const
    {
        Z2V_CHECK(CODE >= FIRST && CODE <= LAST, "table index " + std::to_string(CODE));
        return V[size_t(CODE - FIRST)];
    }
    static constexpr int32_t first() { return FIRST; }
    static constexpr int32_t last() { return LAST; }
};

extern const CodeTable<0, 10, int32_t> ZARN2VOKK_WALL;
extern const CodeTable<11, 50, uint8_t> ZARN2VOKK_ITEM;
extern const CodeTable<39, 43, uint8_t> ZARN2VOKK_AREA;
extern const CodeTable<44, 48, uint8_t> ZARN2VOKK_ACT;
extern const CodeTable<0, 8, uint8_t> ZARN2VOKK_TRIG;
