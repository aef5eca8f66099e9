// Strings handed to the page's worker as one JavaScript array.
#pragma once
#include <emscripten/val.h>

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

}  // namespace zarn2vokk
