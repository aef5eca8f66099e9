// What the module and the page's worker hand each other: strings as one
// JavaScript array, bytes as one copy.
#pragma once
#include <emscripten/val.h>

#include <cstdint>
#include <string>
#include <vector>

namespace zarn2vokk {

inline emscripten::val jsArray(const std::vector<std::string> &strings)
{
    emscripten::val a = emscripten::val::array();
    for (const std::string &s : strings)
        a.call<void>("push", s);
    return a;
}

// A Uint8Array's bytes, copied into the module's memory at once (the
// binding's own conversion to std::string goes byte by byte).
inline std::string bytesFrom(const emscripten::val &bytes)
{
    const auto n = bytes["length"].as<size_t>();
    std::string s(n, '\0');
    if (n > 0)
        emscripten::val(emscripten::typed_memory_view(n, reinterpret_cast<uint8_t *>(s.data())))
            .call<void>("set", bytes);
    return s;
}

}  // namespace zarn2vokk
