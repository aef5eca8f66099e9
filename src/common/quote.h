// How the programs show bytes they did not make. A level's line or a map's
// string field: quoted, printable ASCII as it is except \ and ", which are
// escaped, and every other byte as \xNN (quoteBytes). A name or a reason
// within a message: as it is but for its control bytes, C1 controls in UTF-8
// included (shownBytes).
#pragma once
#include <string>
#include <string_view>

namespace zarn2vokk {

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

// How many bytes at AT in BYTES a terminal would act on, to be shown as
// \xNN: 1 for a control byte, 2 for a C1 control (U+0080 to U+009F, such as
// the CSI U+009B) in UTF-8, else 0. Other UTF-8 is shown as it is.
inline size_t controlLength(std::string_view bytes, size_t at)
{
    if (isControlByte(bytes[at]))
        return 1;
    const auto next = at + 1 < bytes.size() ? static_cast<unsigned char>(bytes[at + 1]) : 0u;
    return static_cast<unsigned char>(bytes[at]) == 0xC2 && (next & 0xE0) == 0x80 ? 2 : 0;
}

// The number of bytes of BYTES that appendShown writes as \xNN.
inline size_t shownControlBytes(std::string_view bytes)
{
    size_t count = 0;
    for (size_t at = 0; at < bytes.size();) {
        const size_t n = controlLength(bytes, at);
        count += n;
        at += n > 0 ? n : 1;
    }
    return count;
}

// Appends BYTES to OUT as a message shows a name or a reason: control bytes
// and C1 controls as \xNN, every other byte as it is.
inline void appendShown(std::string &out, std::string_view bytes)
{
    for (size_t at = 0; at < bytes.size(); ++at) {
        const size_t n = controlLength(bytes, at);
        if (n == 0) {
            out += bytes[at];
            continue;
        }
        appendHexByte(out, bytes[at]);
        if (n == 2)
            appendHexByte(out, bytes[++at]);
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

}  // namespace zarn2vokk
