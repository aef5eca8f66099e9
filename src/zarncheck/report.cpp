/*
 * Turns the findings and summary of a checked level into plain text lines or a JSON object. Both
 * forms pass the level's name through shownBytes, so it reads alike in each. printText and
 * printJson walk the findings with forEach and write each one as it is built, reusing one string
 * as the buffer. For JSON, strings that come from the level go through appendJsonText, which keeps
 * the document valid UTF-8.
 */
#include "zarncheck/report.h"

#include "common/quote.h"

namespace zarn2vokk {

namespace {

// The length of the valid UTF-8 sequence at S[I], or 0.
size_t utf8Length(std::string_view s, size_t i)
{
    // The ranges leave out lead bytes that cannot start a valid sequence: 0xC0 and 0xC1 would only
    // encode values below 0x80, and those above 0xF4 would pass 0x10FFFF.
    const auto c = static_cast<unsigned char>(s[i]);
    size_t n = 0;
    uint32_t lowest = 0;
    if (c >= 0xC2 && c <= 0xDF) {
        n = 2;
        lowest = 0x80;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        lowest = 0x800;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        lowest = 0x10000;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text is invalid; this also keeps the loop below within
    // the text.
    if (i + n > s.size())
        return 0;
    // The mask keeps the lead byte's value bits: 0x1F for two bytes, 0x0F for three, 0x07 for
    // four. The bytes C3 A9 give 3, then (3 << 6) | 0x29 = 0xE9.
    uint32_t v = c & (0x7Fu >> n);
    for (size_t k = 1; k < n; ++k) {
        const auto d = static_cast<unsigned char>(s[i + k]);
        if ((d & 0xC0) != 0x80)
            return 0;
        v = (v << 6) | (d & 0x3Fu);
    }
    // Rejects overlong forms, such as E0 80 80 for 0, values past the end of Unicode, such as F4
    // 90 80 80 for 0x110000, and the surrogates, which UTF-8 may not encode.
    if (v < lowest || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF))
        return 0;
    return n;
}

void appendQuoted(std::string &out, std::string_view bytes)
{
    out += '"';
    appendJsonText(out, bytes);
    out += '"';
}

void appendNumber(std::string &out, int64_t v) { out += std::to_string(v); }

void write(std::FILE *to, const std::string &s) { std::fwrite(s.data(), 1, s.size(), to); }

}  // namespace

// printJson ends its object without a comma or line break, so what separates two levels has to
// come from jsonBetween.
const char jsonStart[] = "{\"levels\": [";  // not a message
const char jsonBetween[] = ",\n";
const char jsonEnd[] = "]}\n";

// Each branch moves on by at least one byte, so the loop ends on any input. The quote and the
// backslash are handled first, since either one unescaped would change where the JSON string ends.
void appendJsonText(std::string &out, std::string_view bytes)
{
    for (size_t i = 0; i < bytes.size();) {
        const char ch = bytes[i];
        const auto c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += ch;
            ++i;
        } else if (c == '\t') {
            // Tested ahead of isControlByte so that a tab gets JSON's own short escape and not the
            // hex form.
            out += "\\t";
            ++i;
        } else if (isControlByte(ch)) {
            // As the text shows it: a backslash, in JSON escaped itself.
            out += '\\';
            appendHexByte(out, ch);
            ++i;
        } else if (c < 0x80) {
            out += ch;
            ++i;
        } else if (const size_t n = utf8Length(bytes, i); n > 0) {
            out.append(bytes.substr(i, n));
            i += n;
        } else {
            // Only this one byte is escaped and the scan resumes at the next, so in C3 41 the C3
            // is shown in hex and the 41 still comes out as "A".
            out += '\\';
            appendHexByte(out, ch);
            ++i;
        }
    }
}

namespace {

// Appends F's line to OUT after SHOWN, the level's name as shown.
void appendFindingLine(std::string &out, std::string_view shown, const Finding &f)
{
    out += shown;
    out += ':';
    if (f.line > 0) {
        out += std::to_string(f.line);
        out += ':';
    }
    out += f.isError ? " error: " : " warning: ";
    out += f.message;
}

}  // namespace

std::string findingLine(const std::string &level, const Finding &f)
{
    std::string s;
    appendFindingLine(s, shownBytes(level), f);
    return s;
}

std::string summaryLine(const std::string &level, const CheckSummary &s)
{
    // One fixed form, plural nouns even for 1, so that scripts can match it.
    const std::string counts = shownBytes(level) + ": " + std::to_string(s.errors) + " errors, " +
                               std::to_string(s.warnings) + " warnings; ";
    // The count of doors is given only for a level read to its end; otherwise the line where the
    // reader stopped takes its place.
    if (s.readWhole)
        return counts + std::to_string(s.tiles) + " tiles, " + std::to_string(s.textures) +
               " textures, " + std::to_string(s.doors) + " doors";
    return counts + "not read to its end (the reader stops at line " + std::to_string(s.stopLine) +
           "): " + std::to_string(s.tiles) + " tiles, " + std::to_string(s.textures) +
           " textures before it";
}

void printText(const std::string &level, const CheckOutcome &out, bool quiet, std::FILE *to)
{
    // The name is converted once here and not again for each finding.
    const std::string shown = shownBytes(level);
    std::string line;
    out.problems.forEach([&](const Finding &f) {
        line.clear();
        appendFindingLine(line, shown, f);
        line += '\n';
        write(to, line);
    });
    if (!quiet)
        write(to, summaryLine(level, out.summary) + "\n");
}

void printJson(const std::string &level, const CheckOutcome &out, std::FILE *to)
{
    std::string s = "{\"level\": ";  // not a message
    appendQuoted(s, shownBytes(level));
    s += ", \"status\": ";
    appendNumber(s, out.status);
    s += ", \"failures\": [";
    for (size_t i = 0; i < out.failures.size(); ++i) {
        s += i == 0 ? "" : ", ";
        appendQuoted(s, out.failures[i]);
    }
    s += "]";
    // With status 2 the summary is null and the findings are empty, but both keys are still there,
    // so a consumer finds the same shape; the failures above carry the reasons.
    if (out.status == 2) {
        s += ", \"summary\": null, \"findings\": []}";  // not a message
        write(to, s);
        return;
    }
    const CheckSummary &m = out.summary;
    // doors and stopLine exclude each other: a level read whole has a number for doors and null
    // for stopLine, any other the reverse.
    s +=
        ",\n \"summary\": {\"errors\": " + std::to_string(m.errors) +               // not a message
        ", \"warnings\": " + std::to_string(m.warnings) +                           // not a message
        ", \"tiles\": " + std::to_string(m.tiles) +                                 // not a message
        ", \"textures\": " + std::to_string(m.textures) +                           // not a message
        ", \"doors\": " + (m.readWhole ? std::to_string(m.doors) : "null") +        // not a message
        ", \"readWhole\": " + (m.readWhole ? "true" : "false") +                    // not a message
        ", \"stopLine\": " + (m.readWhole ? "null" : std::to_string(m.stopLine)) +  // not a message
        "},\n \"findings\": [";                                                     // not a message
    write(to, s);
    bool first = true;
    out.problems.forEach([&](const Finding &f) {
        // Assigning, not appending, drops the text already written. The separator goes before a
        // finding, so none is left hanging after the last one, which JSON forbids.
        s = first ? "\n  " : ",\n  ";
        first = false;
        s += "{\"line\": ";  // not a message
        appendNumber(s, f.line);
        s += ", \"severity\": ";
        s += f.isError ? "\"error\"" : "\"warning\"";
        s += ", \"code\": \"";
        s += findingCodeName(f.code);
        s += "\", \"tile\": ";  // not a message
        // A negative index marks a finding that belongs to no tile.
        if (f.tile < 0) {
            s += "null";
        } else {
            s += "{\"index\": " + std::to_string(f.tile) +                     // not a message
                 ", \"firstLine\": " + std::to_string(f.recordFirstLine) +     // not a message
                 ", \"lastLine\": " + std::to_string(f.recordLastLine) + "}";  // not a message
        }
        s += ", \"values\": {";
        for (size_t i = 0; i < f.values.size(); ++i) {
            const FindingValue &v = f.values[i];
            s += i == 0 ? "" : ", ";
            appendQuoted(s, v.name);
            s += ": ";
            if (v.isText)
                appendQuoted(s, v.text);
            else
                appendNumber(s, v.number);
        }
        s += "}, \"related\": [";
        for (size_t i = 0; i < f.related.size(); ++i) {
            s += i == 0 ? "" : ", ";
            appendNumber(s, f.related[i]);
        }
        s += "], \"message\": ";  // not a message
        appendQuoted(s, f.message);
        s += "}";
        write(to, s);
    });
    // Closes the list of findings and the level's object; without findings the list comes out as
    // [].
    write(to, first ? "]}" : "\n ]}");
}

}  // namespace zarn2vokk
