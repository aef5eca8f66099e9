// How the programs show bytes they did not make. A level's line or a map's
// string field: quoted, printable ASCII as it is except \ and ", which are
// escaped, and every other byte as \xNN (quoteBytes). A name or a reason
// within a message: as it is but for its control bytes (shownBytes).
#pragma once
#include <string>
#include <string_view>

// Appends byte CH to OUT as the text \xNN.
inline void appendHexByte(std::string &out, char ch)
{
    static const char hex[] = "0123456789abcdef";
    const auto c = static_cast<unsigned char>(ch);
    out += "\\x";
    out += hex[c >> 4];
    out += hex[c & 15];
}

inline std::string quoteBytes(std::string_view bytes)
{
    std::string s = "\"";
    for (const char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\') {
            s += '\\';
            s += ch;
        } else if (c >= 0x20 && c < 0x7F) {
            s += ch;
        } else {
            appendHexByte(s, ch);
        }
    }
    return s + '"';
}

// A byte that a terminal would act on rather than show: every C0 control but
// tab, and DEL. Bytes from 0x80 are left to the terminal's character set, so
// that UTF-8 names print as they are.
constexpr bool isControlByte(char ch)
{
    const auto c = static_cast<unsigned char>(ch);
    return (c < 0x20 && c != '\t') || c == 0x7F;
}

// Appends BYTES to OUT as a message shows a name or a reason: control bytes
// as \xNN, every other byte as it is.
inline void appendShown(std::string &out, std::string_view bytes)
{
    for (const char ch : bytes) {
        if (isControlByte(ch))
            appendHexByte(out, ch);
        else
            out += ch;
    }
}

// BYTES as a message shows them (appendShown).
inline std::string shownBytes(std::string_view bytes)
{
    std::string s;
    s.reserve(bytes.size());
    appendShown(s, bytes);
    return s;
}
