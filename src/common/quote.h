// How the programs show bytes they did not make (a level's line, a map's
// string field): quoted, printable ASCII as it is except \ and ", which are
// escaped, and every other byte as \xNN.
#pragma once
#include <string>
#include <string_view>

inline std::string quoteBytes(std::string_view bytes)
{
    static const char hex[] = "0123456789abcdef";
    std::string s = "\"";
    for (const char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\') {
            s += '\\';
            s += ch;
        } else if (c >= 0x20 && c < 0x7F) {
            s += ch;
        } else {
            s += "\\x";
            s += hex[c >> 4];
            s += hex[c & 15];
        }
    }
    return s + '"';
}
