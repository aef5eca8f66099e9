#include "mapread/records.h"

#include <charconv>
#include <cstring>

#include "common/quote.h"

namespace zarn2vokk {

namespace mapread {

namespace {

std::string num(int64_t v) { return std::to_string(v); }

void appendNum(std::string &s, int64_t v)
{
    char b[24];
    const auto r = std::to_chars(b, b + sizeof b, v);
    s.append(b, size_t(r.ptr - b));
}

// A listing line names most fields of a record: its value is appended in
// place, with no string of its own.
void appendValue(std::string &s, ValueNames family, int64_t v)
{
    if (family == ValueNames::None) {
        appendNum(s, v);
        return;
    }
    if (const std::string_view n = valueName(family, int32_t(v)); !n.empty()) {
        s += n;
        return;
    }
    if (isBitSet(family) && v > 0) {
        size_t count = 0;
        const NamedValue *t = familyTable(family, count);
        const size_t start = s.size();
        int64_t left = v;
        for (size_t i = 0; i < count; ++i) {
            if (t[i].value != 0 && (left & t[i].value) == t[i].value) {
                if (s.size() > start)
                    s += '|';
                s += t[i].name;
                left &= ~int64_t(t[i].value);
            }
        }
        if (left == 0)
            return;
        s.resize(start);
    }
    appendNum(s, v);
}

std::string recordsText(int64_t n) { return num(n) + (n == 1 ? " record" : " records"); }

std::string showType(int64_t typ)
{
    const char *n = nameOf(ValueNames::TriggerType, int32_t(typ));
    return n ? std::string(n) : "type " + num(typ);
}

struct Describer {
    const RecordCounts &counts;
    std::vector<Problem> &problems;
    const BlockKind &kind;
    int64_t index;
    bool text = true;  // false: the checks only, no listing line

    std::string who() const { return std::string(kind.record) + " " + num(index); }
    void problem(uint64_t at, const std::string &what)
    {
        problems.push_back({at, who() + ": " + what});
    }

    // Appends " NAME=value" for every field of l, read from r at file offset at.
    void fields(std::string &s, const Layout &l, const uint8_t *r, uint64_t at)
    {
        for (size_t i = 0; i < l.count; ++i) {
            const Field &f = l.fields[i];
            if (f.encoding != Encoding::String) {
                const int64_t v = fieldValue(r, f);
                if (text) {
                    s += ' ';
                    s += f.name;
                    s += '=';
                    appendValue(s, f.shownAs, v);
                }
                if (f.encoding == Encoding::Bool && v > 1)
                    problem(at + f.offset, std::string(f.name) + " is " + num(v) + ", not 0 or 1");
                continue;
            }
            if (!text)
                continue;
            s += ' ';
            s += f.name;
            s += '=';
            // A string is shown up to its last non-zero byte, so bytes after a
            // zero show too; the converter keeps a level's text byte for byte,
            // NUL bytes included, so they are no problem. "(full)" marks a
            // string that fills its field with no zero byte at all.
            const uint8_t *p = r + f.offset;
            size_t end = f.size;
            while (end > 0 && p[end - 1] == 0)
                --end;
            s += quoteBytes({reinterpret_cast<const char *>(p), end});
            if (std::memchr(p, 0, f.size) == nullptr)
                s += "(full)";
        }
    }

    void trigger(std::string &s, const uint8_t *r, uint64_t at)
    {
        // Each record looks up by name only the fields it reads.
        const Field &typField = requireField(TRIGGER_HEAD_LAYOUT, "TYP");
        fields(s, TRIGGER_HEAD_LAYOUT, r, at);
        const int64_t typ = fieldValue(r, typField);
        if (typ < 1 || typ > TRIGGER_MAX)
            problem(at + typField.offset,
                    "trigger type " + num(typ) + " is not 1.." + num(int64_t(TRIGGER_MAX)));
        s += " |";
        const uint8_t *d = r + TRIGGER_HEAD_SIZE;
        const uint64_t dataAt = at + uint64_t(TRIGGER_HEAD_SIZE);
        const Layout *l = triggerDataLayout(int32_t(typ));
        const int32_t from = l ? l->size : 0;
        std::string nonzero;
        int32_t first = -1;
        for (int32_t i = from; i < TRIGGER_DATA_SIZE; ++i) {
            if (d[i] == 0)
                continue;
            if (first < 0)
                first = i;
            nonzero += nonzero.empty() ? "nonzero=" : ",";
            nonzero += num(int64_t(i));
        }
        if (l == nullptr) {
            s += nonzero.empty() ? " zero" : " " + nonzero;
            if (first >= 0)
                problem(dataAt + uint64_t(first), "data area of " + showType(typ) + " is not zero");
            return;
        }
        fields(s, *l, d, dataAt);
        if (!nonzero.empty()) {
            s += " +" + nonzero;
            problem(dataAt + uint64_t(first),
                    "non-zero bytes after the " + showType(typ) + " data");
        }
        if (l == &DOOR_DATA_LAYOUT) {
            const Field &idField = requireField(DOOR_DATA_LAYOUT, "PANELID");
            const int64_t id = fieldValue(d, idField);
            const uint64_t idAt = dataAt + idField.offset;
            if (id < 0)
                problem(idAt, "panel id " + num(id) + " is negative");
            else if (counts.panels < 0)
                problem(idAt, "panel id " + num(id) + " but the map has no panel block");
            else if (id >= counts.panels)
                problem(idAt, "panel id " + num(id) + " is beyond the panel block of " +
                                  recordsText(counts.panels));
        }
    }
};

}  // namespace

KeyFields keyFields()
{
    // Looked up afresh each time: a few names in short tables.
    return {requireField(PANEL_LAYOUT, "TEX"), requireField(TRIGGER_HEAD_LAYOUT, "TYP"),
            requireField(DOOR_DATA_LAYOUT, "PANELID")};
}

std::string showValue(ValueNames family, int64_t v)
{
    std::string s;
    appendValue(s, family, v);
    return s;
}

namespace {

// Appends the line (when TEXT) to s.
void describe(std::string &s, const BlockKind &k, int64_t index, const uint8_t *r, uint64_t at,
              const RecordCounts &counts, std::vector<Problem> &problems, bool text)
{
    Describer d{counts, problems, k, index, text};
    if (text) {
        s += k.record;
        s += ' ';
        appendNum(s, index);
    }
    if (k.type == BLOCK_TRIGGERS) {
        d.trigger(s, r, at);
        return;
    }
    d.fields(s, *k.recordLayout, r, at);
    if (k.type == BLOCK_PANELS) {
        // Texture id 0 is what the writer gives lifts and untextured walls,
        // with or without a texture block.
        const Field &texField = requireField(PANEL_LAYOUT, "TEX");
        const int64_t tex = fieldValue(r, texField);
        const uint64_t texAt = at + texField.offset;
        if (tex > 0 && counts.textures < 0)
            d.problem(texAt, "texture id " + num(tex) + " but the map has no texture block");
        else if (tex > 0 && tex >= counts.textures)
            d.problem(texAt, "texture id " + num(tex) + " is beyond the texture block of " +
                                 recordsText(counts.textures));
    }
}

}  // namespace

std::string describeRecord(const BlockKind &k, int64_t index, const uint8_t *r, uint64_t at,
                           const RecordCounts &counts, std::vector<Problem> &problems)
{
    std::string s = "  ";
    describe(s, k, index, r, at, counts, problems, true);
    return s;
}

void appendRecord(std::string &out, const BlockKind &k, int64_t index, const uint8_t *r,
                  uint64_t at, const RecordCounts &counts, std::vector<Problem> &problems)
{
    describe(out, k, index, r, at, counts, problems, true);
}

void checkRecord(const BlockKind &k, int64_t index, const uint8_t *r, uint64_t at,
                 const RecordCounts &counts, std::vector<Problem> &problems)
{
    std::string none;
    describe(none, k, index, r, at, counts, problems, false);
}

}  // namespace mapread

}  // namespace zarn2vokk
