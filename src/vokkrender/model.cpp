/*
 * Builds a MapModel from what mapread::readMap reports. readModel runs a Builder as the visitor:
 * block() makes room and notes whether a block is the first of its kind, and record() relies on
 * that note when it turns a record's bytes into model entries. looksLikeMap tests a source's
 * opening bytes without building anything, while texturePath and isAux interpret values as the
 * model stores them.
 */
#include "vokkrender/model.h"

#include <algorithm>
#include <vector>

namespace zarn2vokk {

namespace {

// Strips zero bytes from the end only: "AB" padded with two zeros gives "AB", but a zero between
// other bytes stays in the result, which is how texturePath can tell such a name and reject it. A
// layout without the field gives an empty string.
std::string stringField(const Layout &l, const char *name, const uint8_t *r)
{
    const Field *f = findField(l, name);
    if (f == nullptr)
        return {};
    const auto *p = reinterpret_cast<const char *>(r + f->offset);
    size_t end = f->size;
    while (end > 0 && p[end - 1] == 0)
        --end;
    return std::string(p, end);
}

// Writes straight into the caller's model, which has to outlive it. The text lines of records are
// declined, since only the decoded fields are kept.
class Builder : public mapread::MapVisitor {
public:
    explicit Builder(MapModel &m) : m_(m) {}
    void line(const std::string &) override {}
    bool wantsLines() const override { return false; }
    void block(const mapread::Block &b) override
    {
        // A block of unknown kind becomes -1, which the tests below keep away from the shift by
        // type.
        const int type = b.kind ? b.kind->type : -1;
        // A block of alike panels needs one run, so the room made is capped.
        // The others are reserved too, so that growing never holds a block
        // twice.
        const size_t records = size_t(std::min<uint64_t>(b.records, uint64_t(1) << 24));
        // PanelList::reserve takes the number of runs to add, whereas a vector's reserve takes a
        // total, hence the sums in the other branches.
        if (type == BLOCK_PANELS)
            m_.panels.reserve(records);
        else if (type == BLOCK_TRIGGERS)
            m_.triggers.reserve(m_.triggers.size() + records);
        else if (type == BLOCK_ITEMS)
            m_.items.reserve(m_.items.size() + records);
        else if (type == BLOCK_AREAS)
            m_.areas.reserve(m_.areas.size() + records);
        // Tested before the bit is set. For type 3, the first block finds bit 8 clear and gets
        // true; a second one finds it set and gets false.
        firstOfKind_ = type >= 0 && !(seen_ & (1u << type));
        if (type >= 0)
            seen_ |= 1u << type;
    }
    void problem(const mapread::Problem &p) override { m_.problems.push_back(p); }
    void record(const BlockKind &k, int64_t, const uint8_t *r, uint64_t,
                const std::string &) override
    {
        switch (k.type) {
        case BLOCK_HEADER:
            // Later header records are ignored; without any, the size stays 0 x 0 and haveHeader
            // false.
            if (!m_.haveHeader) {
                m_.haveHeader = true;
                m_.width = field(HEADER_LAYOUT, "WIDTH", r);
                m_.height = field(HEADER_LAYOUT, "HEIGHT", r);
            }
            break;
        case BLOCK_TEXTURES:
            // Names from later texture blocks are dropped, so a position in the list is a position
            // in the first block.
            if (firstOfKind_) {
                m_.textures.push_back(stringField(TEXTURE_LAYOUT, "NAME", r));
            }
            break;
        case BLOCK_PANELS: {
            const PanelFields &f = panelFields_;
            PanelRec p;
            p.r = {fieldValue(r, f.x), fieldValue(r, f.y), fieldValue(r, f.w), fieldValue(r, f.h)};
            p.tex = int32_t(fieldValue(r, f.tex));
            p.typ = int32_t(fieldValue(r, f.typ));
            p.flags = int32_t(fieldValue(r, f.flags));
            m_.panels.push_back(p);
            // Panels of later blocks are kept too, behind those of the first, so only indexes
            // below panelIds are panel ids.
            if (firstOfKind_)
                ++m_.panelIds;
            break;
        }
        case BLOCK_ITEMS:
        case BLOCK_AREAS: {
            const PointFields &f = k.type == BLOCK_ITEMS ? itemFields_ : areaFields_;
            const PointRec p{fieldValue(r, f.x), fieldValue(r, f.y), int32_t(fieldValue(r, f.typ))};
            (k.type == BLOCK_ITEMS ? m_.items : m_.areas).push_back(p);
            break;
        }
        case BLOCK_TRIGGERS: {
            TriggerRec t;
            const TriggerFields &f = triggerFields_;
            t.r = {fieldValue(r, f.x), fieldValue(r, f.y), fieldValue(r, f.w), fieldValue(r, f.h)};
            t.typ = int32_t(fieldValue(r, f.typ));
            t.enabled = fieldValue(r, f.enabled) != 0;
            t.act = int32_t(fieldValue(r, f.act));
            const uint8_t *d = r + TRIGGER_HEAD_SIZE;
            // The bytes after the head mean different things by trigger type, so the type picks
            // their layout, recognised by its address. A type with none of the three layouts below
            // keeps the defaults, and the has... flags tell users of the model which fields were
            // filled.
            const Layout *l = triggerDataLayout(int32_t(t.typ));
            if (l == &DOOR_DATA_LAYOUT) {
                t.hasPanel = true;
                t.panelId = fieldValue(d, f.panelId);
            }
            if (l == &SWITCH_DATA_LAYOUT) {
                t.hasTarget = true;
                t.target = {fieldValue(d, f.targetX), fieldValue(d, f.targetY),
                            fieldValue(d, f.targetW), fieldValue(d, f.targetH)};
                // The game counts ticks in an unsigned 16-bit field.
                t.wait = fieldValue(d, f.wait) & 0xFFFF;
                t.random = fieldValue(d, f.random) != 0;
            }
            if (l == &TELEPORT_DATA_LAYOUT) {
                t.hasDestination = true;
                t.destX = fieldValue(d, f.destX);
                t.destY = fieldValue(d, f.destY);
            }
            m_.triggers.push_back(t);
            break;
        }
        default: break;
        }
    }

private:
    // Fields are looked up by name once per layout and name, not per record.
    struct FieldEntry {
        const Layout *layout;
        const char *name;
        const Field *field;
    };
    std::vector<FieldEntry> fieldCache_;
    // Compares the name's pointer, not its text, which is enough for a literal at a fixed call
    // site; an equal name at another address only costs one more entry. A failed lookup is cached
    // as null as well and reads as 0.
    int64_t field(const Layout &l, const char *name, const uint8_t *r)
    {
        for (const FieldEntry &e : fieldCache_)
            if (e.layout == &l && e.name == name)
                return e.field ? fieldValue(r, *e.field) : 0;
        fieldCache_.push_back({&l, name, findField(l, name)});
        const Field *f = fieldCache_.back().field;
        return f ? fieldValue(r, *f) : 0;
    }
    // A map holds more panels than anything else: their fields are looked up
    // once.
    struct PanelFields {
        // Being references, these cannot stand for a missing field, so there is no fallback to 0
        // as in field().
        const Field &x = requireField(PANEL_LAYOUT, "X"), &y = requireField(PANEL_LAYOUT, "Y"),
                    &w = requireField(PANEL_LAYOUT, "W"), &h = requireField(PANEL_LAYOUT, "H"),
                    &tex = requireField(PANEL_LAYOUT, "TEX"),
                    &typ = requireField(PANEL_LAYOUT, "TYP"),
                    &flags = requireField(PANEL_LAYOUT, "FLAGS");
    };
    const PanelFields panelFields_;
    // Triggers, items and areas come next: theirs are looked up once too.
    struct TriggerFields {
        // The fields down to act are offsets from the start of the record, the rest from the data
        // after the head. record() has to pair each with the right base pointer, r or d.
        const Field &x = requireField(TRIGGER_HEAD_LAYOUT, "X"),
                    &y = requireField(TRIGGER_HEAD_LAYOUT, "Y"),
                    &w = requireField(TRIGGER_HEAD_LAYOUT, "W"),
                    &h = requireField(TRIGGER_HEAD_LAYOUT, "H"),
                    &typ = requireField(TRIGGER_HEAD_LAYOUT, "TYP"),
                    &enabled = requireField(TRIGGER_HEAD_LAYOUT, "ENABLED"),
                    &act = requireField(TRIGGER_HEAD_LAYOUT, "ACT"),
                    &panelId = requireField(DOOR_DATA_LAYOUT, "PANELID"),
                    &targetX = requireField(SWITCH_DATA_LAYOUT, "X"),
                    &targetY = requireField(SWITCH_DATA_LAYOUT, "Y"),
                    &targetW = requireField(SWITCH_DATA_LAYOUT, "W"),
                    &targetH = requireField(SWITCH_DATA_LAYOUT, "H"),
                    &wait = requireField(SWITCH_DATA_LAYOUT, "WAIT"),
                    &random = requireField(SWITCH_DATA_LAYOUT, "RANDOM"),
                    &destX = requireField(TELEPORT_DATA_LAYOUT, "X"),
                    &destY = requireField(TELEPORT_DATA_LAYOUT, "Y");
    };
    const TriggerFields triggerFields_;
    // Items and areas fill the same PointRec but have layouts of their own, so each gets its own
    // set of offsets.
    struct PointFields {
        explicit PointFields(const Layout &l)
            : x(requireField(l, "X")), y(requireField(l, "Y")), typ(requireField(l, "TYP"))
        {
        }
        const Field &x, &y, &typ;
    };
    const PointFields itemFields_{ITEM_LAYOUT}, areaFields_{AREA_LAYOUT};
    MapModel &m_;
    // One bit for each block type met so far.
    unsigned seen_ = 0;
    bool firstOfKind_ = false;
};

}  // namespace

// Problems reported through the visitor end up in the model instead of stopping the reading.
MapModel readModel(mapread::MapSource &source)
{
    MapModel m;
    Builder b(m);
    mapread::readMap(source, b);
    return m;
}

// A source shorter than the signature is turned down before the read, so the read stays within its
// size.
bool looksLikeMap(mapread::MapSource &source)
{
    uint8_t sig[sizeof MAP_SIGNATURE] = {};
    if (source.size() < sizeof sig)
        return false;
    source.read(0, sig, sizeof sig);
    return std::equal(sig, sig + sizeof sig, MAP_SIGNATURE);
}

// The order of steps matters. The ':' goes first, and only one of them, so a lone ":" ends up
// empty; '\' is turned before the test for a leading '/', so "\A" counts as absolute and ignores
// dir. ":TEX\WALL" under "img" gives "img/TEX/WALL".
std::string texturePath(const std::string &stored, const std::string &dir)
{
    std::string name = stored;
    if (!name.empty() && name[0] == ':')
        name.erase(0, 1);
    if (name.find('\0') != std::string::npos)
        return {};
    for (char &c : name)
        if (c == '\\')
            c = '/';
    if (name.empty())
        return {};
    if (dir.empty() || name[0] == '/')
        return name;
    return dir.back() == '/' ? dir + name : dir + "/" + name;
}

// The bottom edge must not pass 0: y -64 with h 64 ends at 0 and counts, with h 65 it ends at 1
// and does not. A negative height is excluded because it could pull the sum below 0 for a trigger
// that starts inside the map. The sum is made in 64 bits.
bool isAux(const TriggerRec &t) { return t.r.y + t.r.h <= 0 && t.r.h >= 0; }

}  // namespace zarn2vokk
