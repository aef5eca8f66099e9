#include "vokkrender/model.h"

#include <vector>

namespace {

// Fields are looked up by name once per layout and name, not per record.
int64_t field(const Layout &l, const char *name, const uint8_t *r)
{
    struct Entry {
        const Layout *layout;
        const char *name;
        const Field *field;
    };
    static thread_local std::vector<Entry> cache;
    for (const Entry &e : cache)
        if (e.layout == &l && e.name == name)
            return e.field ? fieldValue(r, *e.field) : 0;
    cache.push_back({&l, name, findField(l, name)});
    const Field *f = cache.back().field;
    return f ? fieldValue(r, *f) : 0;
}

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

class Builder : public mapread::MapVisitor {
public:
    Builder(MapModel &m, bool keepLines) : m_(m), keepLines_(keepLines) {}
    void line(const std::string &) override {}
    void block(const mapread::Block &b) override
    {
        const int type = b.kind ? b.kind->type : -1;
        firstOfKind_ = type >= 0 && !(seen_ & (1u << type));
        if (type >= 0)
            seen_ |= 1u << type;
    }
    void problem(const mapread::Problem &p) override { m_.problems.push_back(p); }
    void record(const BlockKind &k, int64_t, const uint8_t *r, uint64_t,
                const std::string &text) override
    {
        switch (k.type) {
        case BLOCK_HEADER:
            if (!m_.haveHeader) {
                m_.haveHeader = true;
                if (keepLines_)
                    m_.lines.header = text;
                m_.width = field(HEADER_LAYOUT, "WIDTH", r);
                m_.height = field(HEADER_LAYOUT, "HEIGHT", r);
            }
            break;
        case BLOCK_TEXTURES:
            if (firstOfKind_) {
                m_.textures.push_back(stringField(TEXTURE_LAYOUT, "NAME", r));
                keep(m_.lines.textures, text);
            }
            break;
        case BLOCK_PANELS: {
            PanelRec p;
            p.r = {field(PANEL_LAYOUT, "X", r), field(PANEL_LAYOUT, "Y", r),
                   field(PANEL_LAYOUT, "W", r), field(PANEL_LAYOUT, "H", r)};
            p.tex = int32_t(field(PANEL_LAYOUT, "TEX", r));
            p.typ = int32_t(field(PANEL_LAYOUT, "TYP", r));
            p.flags = int32_t(field(PANEL_LAYOUT, "FLAGS", r));
            m_.panels.push_back(p);
            keep(m_.lines.panels, text);
            if (firstOfKind_)
                ++m_.panelIds;
            break;
        }
        case BLOCK_ITEMS:
        case BLOCK_AREAS: {
            const Layout &l = k.type == BLOCK_ITEMS ? ITEM_LAYOUT : AREA_LAYOUT;
            const PointRec p{field(l, "X", r), field(l, "Y", r), int32_t(field(l, "TYP", r))};
            (k.type == BLOCK_ITEMS ? m_.items : m_.areas).push_back(p);
            keep(k.type == BLOCK_ITEMS ? m_.lines.items : m_.lines.areas, text);
            break;
        }
        case BLOCK_TRIGGERS: {
            TriggerRec t;
            const Layout &h = TRIGGER_HEAD_LAYOUT;
            t.r = {field(h, "X", r), field(h, "Y", r), field(h, "W", r), field(h, "H", r)};
            t.typ = int32_t(field(h, "TYP", r));
            const uint8_t *d = r + TRIGGER_HEAD_SIZE;
            const Layout *l = triggerDataLayout(int32_t(t.typ));
            if (l == &DOOR_DATA_LAYOUT) {
                t.hasPanel = true;
                t.panelId = field(*l, "PANELID", d);
            }
            if (l == &SWITCH_DATA_LAYOUT) {
                t.hasTarget = true;
                t.target = {field(*l, "X", d), field(*l, "Y", d), field(*l, "W", d),
                            field(*l, "H", d)};
            }
            m_.triggers.push_back(t);
            keep(m_.lines.triggers, text);
            break;
        }
        default:
            break;
        }
    }

private:
    void keep(std::vector<std::string> &lines, const std::string &text)
    {
        if (keepLines_)
            lines.push_back(text);
    }
    MapModel &m_;
    bool keepLines_;
    unsigned seen_ = 0;
    bool firstOfKind_ = false;
};

} // namespace

MapModel readModel(mapread::MapSource &source, bool keepLines)
{
    MapModel m;
    Builder b(m, keepLines);
    mapread::readMap(source, b);
    return m;
}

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

bool isAux(const TriggerRec &t) { return t.r.y + t.r.h <= 0 && t.r.h >= 0; }
